// Simulated HF readers: added with a key store provisioned for one card key,
// removed (their cards leave the field with them), listed and shown.
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "command_errors.h"
#include "config/text_encoding.h"
#include "devices/cards/card_keys.h"
#include "lab/devices/cards/lab_reader.h"
#include "lab/devices/cards/lab_text.h"
#include "lab/devices/cards/provisioning.h"
#include "lab_command.h"

namespace vorna::lab {
namespace {

// Used when --card-key is absent; the usage text shows the same key.
constexpr const char* kDefaultCardKey = "FFFFFF";  // the demo page's key

// The defaults here are what a plain "reader add NAME" uses. badRecords lists the key-store
// records passed to ProvisionReader.
struct AddOptions {
  std::string model = "750A";
  std::string cardKey = kDefaultCardKey;
  std::vector<int> badRecords;
};

// Requires exactly 4 bytes, each printable ASCII other than space. Any multi-byte UTF-8 character
// fails the byte test whether char is signed or not.
bool PrintableModel(const std::string& model) {
  return model.size() == 4 &&
         std::all_of(model.begin(), model.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// Six characters, as the page gives its key.
bool ValidCardKey(const std::string& text) {
  // Invalid UTF-8 is refused before conversion. Length is counted in UTF-16 units, so "FFFFFF" is
  // 6, and a character outside the BMP counts as 2. Units below 0x20 are refused.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  const std::u16string units = Utf8ToUtf16(text);
  return units.size() == 6 &&
         std::none_of(units.begin(), units.end(), [](char16_t c) { return c < 0x20; });
}

// Reads the options after NAME; an empty result means they were fine.
std::string ParseAddOptions(const std::vector<std::string>& args, AddOptions& options) {
  // Options begin after "add NAME" at index 2 and come in option/value pairs.
  for (size_t i = 2; i < args.size(); i += 2) {
    const std::string& option = args[i];
    if (option != "--model" && option != "--card-key" && option != "--bad-record")
      return "unknown option " + option;
    if (i + 1 >= args.size()) return option + " needs a value";
    const std::string& value = args[i + 1];
    if (option == "--model") {
      if (!PrintableModel(value)) return "a model is 4 printable characters, not \"" + value + "\"";
      options.model = value;
    } else if (option == "--card-key") {
      if (!ValidCardKey(value)) return "a card key is 6 characters, not \"" + value + "\"";
      options.cardKey = value;
    } else if (value == "all") {
      // "all" adds every record from 0 to kKeySlots - 1. Later --bad-record values are appended
      // after them, without removing repeats.
      for (int r = 0; r < static_cast<int>(kKeySlots); ++r) options.badRecords.push_back(r);
    } else {
      long long record = 0;
      if (!ParseNumber(value, 0, kKeySlots - 1, record))
        return "a key-store record is 0 to 31 or all, not \"" + value + "\"";
      options.badRecords.push_back(static_cast<int>(record));
    }
  }
  return {};
}

int Add(const std::vector<std::string>& args, std::ostream& err) {
  const std::string& name = args[1];
  AddOptions options;
  // The options are checked before the lock is taken, so a usage error touches nothing.
  if (std::string problem = ParseAddOptions(args, options); !problem.empty())
    return Refuse(err, kExitUsage, problem);
  DeviceLabLock lock;
  if (!lock.Held()) return Refuse(err, kExitFailed, "cannot lock " + DeviceLabFolder());
  // The name is checked while the lock is held and before the reader is built or provisioned.
  if (access((LabReaderFolder() + name).c_str(), F_OK) == 0)
    return Refuse(err, kExitFailed, "reader " + name + " already exists");
  LabReader reader;
  reader.name = name;
  reader.model = options.model;
  reader.cardKey = options.cardKey;
  // The key store is provisioned from the card key converted to UTF-16, the same text that is
  // stored in reader.cardKey.
  ProvisionReader(reader, CardKeyFromText(Utf8ToUtf16(options.cardKey)), options.badRecords);
  // The attach number is taken under the lock, and list reports readers in attach order.
  reader.attach = TakeAttachNumber();
  if (!SaveLabReader(reader, LabWrite::kDurable))
    return Refuse(err, kExitFailed, "cannot write " + LabReaderFolder() + name);
  return kExitOk;
}

int Remove(const std::string& name, std::ostream& err) {
  DeviceLabLock lock;
  if (!lock.Held()) return Refuse(err, kExitFailed, "cannot lock " + DeviceLabFolder());
  // Any unlink failure, not only a missing file, is reported as "no reader".
  if (unlink((LabReaderFolder() + name).c_str()) != 0)
    return Refuse(err, kExitFailed, "no reader " + name);
  return kExitOk;
}

int List(std::ostream& out) {
  DeviceLabLock lock;
  for (const LabReader& reader : LoadLabReaders())
    out << reader.name << "\t" << reader.model << "\tattach " << reader.attach << "\t"
        << reader.field.size() << " cards\n";
  return kExitOk;
}

int Show(const std::string& name, std::ostream& out, std::ostream& err) {
  DeviceLabLock lock;
  std::optional<LabReader> reader = LoadLabReader(name);
  if (!reader) return Refuse(err, kExitFailed, "no reader " + name);
  out << "model: " << reader->model << "\nattach: " << reader->attach
      << "\ncard key: " << reader->cardKey << "\nprotocol: "
      << (reader->protocol == 0 ? std::string("none") : HexText(&reader->protocol, 1))
      << "\nfield: " << (reader->fieldOn ? "on" : "off") << "\ncards:";
  for (const FieldCard& card : reader->field) out << " " << card.uid;
  out << "\nbeeps:";
  for (int beep : reader->beeps) out << " " << beep;
  out << "\n";
  return kExitOk;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string command = args.empty() ? "" : args[0];
  if (command == "list")
    return args.size() == 1 ? List(out) : Refuse(err, kExitUsage, "reader list takes no arguments");
  if (command != "add" && command != "remove" && command != "show")
    return Refuse(err, kExitUsage, "reader commands are add, remove, list and show");
  if (args.size() < 2) return Refuse(err, kExitUsage, "reader " + command + " needs a NAME");
  // Only add accepts words after NAME.
  if (command != "add" && args.size() > 2)
    return Refuse(err, kExitUsage, "reader " + command + " takes only a NAME");
  // The name is checked before any path is built from it, for all three commands.
  if (!ValidReaderName(args[1]))
    return Refuse(err, kExitUsage, "a reader name has no '.', '/' or control character");
  if (command == "add") return Add(args, err);
  if (command == "remove") return Remove(args[1], err);
  return Show(args[1], out, err);
}

}  // namespace

// Registers the group under "reader" with its usage text and Run as its dispatcher.
const CommandGroup kReaderCommands = {
    "reader",
    "  vorna-lab reader add NAME [--model TEXT4] [--card-key KEY] [--bad-record N|all]...\n"
    "                                    attach a card reader (model 750A, key FFFFFF)\n"
    "  vorna-lab reader remove NAME      detach it; its cards leave the field\n"
    "  vorna-lab reader list             readers in attach order\n"
    "  vorna-lab reader show NAME        model, card key, cards in the field, beeps\n",
    Run};

}  // namespace vorna::lab
