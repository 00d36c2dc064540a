// Simulated MIFARE Classic cards: added blank, placed in a reader's field
// (moving from another), taken out, removed, listed, shown block by block and
// given raw block bytes (a damaged or foreign card).
#include <unistd.h>

#include <optional>

#include "command_errors.h"
#include "lab/devices/cards/lab_card.h"
#include "lab/devices/cards/lab_reader.h"
#include "lab/devices/cards/lab_text.h"
#include "lab_command.h"

namespace vorna::lab {
namespace {

const char* StateName(const FieldCard* card) {
  if (card == nullptr) return "idle";
  if (card->presence == CardPresence::kSelected) return "selected";
  return card->halted ? "halted" : "idle";
}

// Takes the card out of every field; false when a reader could not be written.
bool TakeFromFields(const std::string& uid) {
  for (LabReader& reader : LoadLabReaders()) {
    const size_t before = reader.field.size();
    std::erase_if(reader.field, [&](const FieldCard& card) { return card.uid == uid; });
    if (reader.field.size() != before && !SaveLabReader(reader, LabWrite::kDurable)) return false;
  }
  return true;
}

bool CardExists(const std::string& uid) {
  return access((LabCardFolder() + uid).c_str(), F_OK) == 0;
}

int Add(const std::string& uid, std::ostream& err) {
  if (CardExists(uid)) return Refuse(err, kExitFailed, "card " + uid + " already exists");
  if (!SaveLabCard(BlankCard(*ParseCardUid(uid)), LabWrite::kDurable))
    return Refuse(err, kExitFailed, "cannot write " + LabCardFolder() + uid);
  return kExitOk;
}

int Place(const std::string& uid, const std::vector<std::string>& args, std::ostream& err) {
  if (!CardExists(uid)) return Refuse(err, kExitFailed, "no card " + uid);
  std::optional<LabReader> reader;
  if (args.size() == 3) {
    reader = LoadLabReader(args[2]);
    if (!reader) return Refuse(err, kExitFailed, "no reader " + args[2]);
  } else {
    std::vector<LabReader> readers = LoadLabReaders();
    if (readers.size() != 1)
      return Refuse(
          err, kExitUsage,
          "card place needs a READER: the lab has " + std::to_string(readers.size()) + " readers");
    reader = readers[0];
  }
  if (!TakeFromFields(uid)) return Refuse(err, kExitFailed, "cannot write the readers");
  reader = LoadLabReader(reader->name);  // as it is now, without the card
  reader->field.push_back(FieldCard{uid});
  if (!SaveLabReader(*reader, LabWrite::kDurable))
    return Refuse(err, kExitFailed, "cannot write " + LabReaderFolder() + reader->name);
  return kExitOk;
}

int Take(const std::string& uid, std::ostream& err) {
  if (!CardExists(uid) && !ReaderHoldingCard(uid))
    return Refuse(err, kExitFailed, "no card " + uid);
  return TakeFromFields(uid) ? kExitOk : Refuse(err, kExitFailed, "cannot write the readers");
}

int Remove(const std::string& uid, std::ostream& err) {
  if (!CardExists(uid)) return Refuse(err, kExitFailed, "no card " + uid);
  if (!TakeFromFields(uid)) return Refuse(err, kExitFailed, "cannot write the readers");
  unlink((LabCardFolder() + uid).c_str());
  return kExitOk;
}

int List(std::ostream& out) {
  std::vector<LabReader> readers = LoadLabReaders();
  for (const std::string& uid : LabCardUids()) {
    std::string where = "-";
    const FieldCard* state = nullptr;
    for (const LabReader& reader : readers)
      for (const FieldCard& card : reader.field)
        if (card.uid == uid) {
          where = reader.name;
          state = &card;
        }
    out << uid << "\t" << where << "\t" << StateName(state) << "\n";
  }
  return kExitOk;
}

int SetBlock(const std::string& uid, const std::string& number, const std::string& hex,
             std::ostream& err) {
  long long block = 0;
  if (!ParseNumber(number, 0, kCardBlocks - 1, block))
    return Refuse(err, kExitUsage, "a block number is 0 to 63, not \"" + number + "\"");
  LabBlock bytes{};
  if (!ParseHex(hex, bytes.data(), bytes.size()))
    return Refuse(err, kExitUsage, "a block is 32 hex digits, not \"" + hex + "\"");
  std::optional<LabCard> card = LoadLabCard(uid);
  if (!card) return Refuse(err, kExitFailed, "no card " + uid);
  card->blocks[block] = bytes;
  if (!SaveLabCard(*card, LabWrite::kDurable))
    return Refuse(err, kExitFailed, "cannot write " + LabCardFolder() + uid);
  return kExitOk;
}

int Show(const std::string& uid, std::ostream& out, std::ostream& err) {
  std::optional<LabCard> card = LoadLabCard(uid);
  if (!card) return Refuse(err, kExitFailed, "no card " + uid);
  std::optional<LabReader> reader = ReaderHoldingCard(uid);
  const FieldCard* state = nullptr;
  if (reader)
    for (const FieldCard& entry : reader->field)
      if (entry.uid == uid) state = &entry;
  out << "reader: " << (reader ? reader->name : "-") << "\nstate: " << StateName(state) << "\n";
  for (int block = 0; block < kCardBlocks; ++block)
    out << "block " << block << ": " << HexText(card->blocks[block].data(), 16) << "\n";
  return kExitOk;
}

// The words each command takes after "card".
constexpr CommandShape kShapes[] = {
    {"add", 2, 2, "UID"},
    {"place", 2, 3, "UID [READER]"},
    {"take", 2, 2, "UID"},
    {"remove", 2, 2, "UID"},
    {"list", 1, 1, ""},
    {"show", 2, 2, "UID"},
    {"block", 4, 4, "UID N HEX32"},
};

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (std::string problem = ShapeProblem("card", kShapes, args); !problem.empty())
    return Refuse(err, kExitUsage, problem);
  const std::string& command = args[0];
  std::string uid;
  if (args.size() > 1) {
    std::optional<std::vector<uint8_t>> bytes = ParseCardUid(args[1]);
    if (!bytes)
      return Refuse(err, kExitUsage, "a card UID is 8 or 14 hex digits, not \"" + args[1] + "\"");
    uid = CardUidText(*bytes);
  }
  DeviceLabLock lock;
  if (!lock.Held()) return Refuse(err, kExitFailed, "cannot lock " + DeviceLabFolder());
  if (command == "add") return Add(uid, err);
  if (command == "place") return Place(uid, args, err);
  if (command == "take") return Take(uid, err);
  if (command == "remove") return Remove(uid, err);
  if (command == "list") return List(out);
  if (command == "block") return SetBlock(uid, args[2], args[3], err);
  return Show(uid, out, err);
}

}  // namespace

const CommandGroup kCardCommands = {
    "card",
    "  vorna-lab card add UID            a blank card (UID: 8 or 14 hex digits)\n"
    "  vorna-lab card place UID [READER] put it in a reader's field (moves it)\n"
    "  vorna-lab card take UID           take it out of the field\n"
    "  vorna-lab card remove UID         throw it away\n"
    "  vorna-lab card list               cards, their readers and states\n"
    "  vorna-lab card block UID N HEX32  set block N's 16 raw bytes\n"
    "  vorna-lab card show UID           reader, state and every block (real key A)\n",
    Run};

}  // namespace vorna::lab
