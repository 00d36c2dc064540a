// Simulated tag readers: an M201 (the primary reader, with its configuration
// blocks) or a 750D (an HF reader in the card readers' attach order), added,
// removed (their tags leave the field with them), listed and shown.
#include <unistd.h>

#include <optional>

#include "command_errors.h"
#include "lab/devices/cards/lab_reader.h"
#include "lab/devices/cards/lab_text.h"
#include "lab/devices/tags/lab_tag_reader.h"
#include "lab_command.h"

namespace vorna::lab {
namespace {

// With no option, the type is M201. The only option form is "--type X", so exactly four words are
// needed.
int Add(const std::vector<std::string>& args, std::ostream& err) {
  const std::string& name = args[1];
  TagReaderType type = TagReaderType::kM201;
  if (args.size() > 2) {
    if (args[2] != "--type") return Refuse(err, kExitUsage, "unknown option " + args[2]);
    if (args.size() != 4)
      return Refuse(err, kExitUsage, "usage: vorna-lab tagreader add NAME [--type m201|750d]");
    const std::optional<TagReaderType> parsed = ParseTagReaderType(args[3]);
    if (!parsed)
      return Refuse(err, kExitUsage, "a tag reader type is m201 or 750d, not \"" + args[3] + "\"");
    type = *parsed;
  }
  // Arguments are checked before the lock is taken.
  DeviceLabLock lock;
  if (!lock.Held()) return Refuse(err, kExitFailed, "cannot lock " + DeviceLabFolder());
  // A reader exists when a file with its name is in the reader folder.
  if (access((LabTagReaderFolder() + name).c_str(), F_OK) == 0)
    return Refuse(err, kExitFailed, "tag reader " + name + " already exists");
  LabTagReader reader = NewTagReader(name, type);
  // The attach number is taken only after the name is known to be free, so a refused add uses no
  // number.
  reader.attach = TakeAttachNumber();
  if (!SaveLabTagReader(reader, LabWrite::kDurable))
    return Refuse(err, kExitFailed, "cannot write " + LabTagReaderFolder() + name);
  return kExitOk;
}

// Only the reader's file is deleted. The tags it listed leave the field with it, but their tag
// files stay, so `tag list` then shows them with "-".
int Remove(const std::string& name, std::ostream& err) {
  DeviceLabLock lock;
  if (!lock.Held()) return Refuse(err, kExitFailed, "cannot lock " + DeviceLabFolder());
  // Any unlink failure is reported as an unknown reader.
  if (unlink((LabTagReaderFolder() + name).c_str()) != 0)
    return Refuse(err, kExitFailed, "no tag reader " + name);
  return kExitOk;
}

// Prints one tab-separated line per reader, in the order LoadLabTagReaders returns them.
int List(std::ostream& out) {
  DeviceLabLock lock;
  for (const LabTagReader& reader : LoadLabTagReaders())
    out << reader.name << "\t" << TagReaderTypeName(reader.type) << "\tattach " << reader.attach
        << "\t" << reader.tags.size() << " tags\n";
  return kExitOk;
}

int Show(const std::string& name, std::ostream& out, std::ostream& err) {
  DeviceLabLock lock;
  const std::optional<LabTagReader> reader = LoadLabTagReader(name);
  if (!reader) return Refuse(err, kExitFailed, "no tag reader " + name);
  out << "type: " << TagReaderTypeName(reader->type) << "\nattach: " << reader->attach << "\ntags:";
  for (const std::string& uid : reader->tags) out << " " << uid;
  out << "\n";
  // An M201 prints each of its kConfigBlocks configuration blocks as an 8-byte working copy and an
  // 8-byte saved copy. Other types print protocol, field and selection instead.
  if (reader->type == TagReaderType::kM201) {
    for (int block = 0; block < kConfigBlocks; ++block) {
      const ConfigCopies& copies = reader->config[block];
      out << "config " << block << ": " << HexText(copies.working.data(), 8) << " saved "
          << HexText(copies.saved.data(), 8) << "\n";
    }
  } else {
    // A protocol of 0 prints as "none"; any other value prints as one hex byte.
    out << "protocol: "
        << (reader->protocol == 0 ? std::string("none") : HexText(&reader->protocol, 1))
        << "\nfield: " << (reader->fieldOn ? "on" : "off")
        << "\nselected: " << (reader->selected.empty() ? "-" : reader->selected) << "\n";
  }
  return kExitOk;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Empty arguments become "" and fall through to the refusal that lists the commands.
  const std::string command = args.empty() ? "" : args[0];
  if (command == "list")
    return args.size() == 1 ? List(out)
                            : Refuse(err, kExitUsage, "tagreader list takes no arguments");
  if (command != "add" && command != "remove" && command != "show")
    return Refuse(err, kExitUsage, "tagreader commands are add, remove, list and show");
  if (args.size() < 2) return Refuse(err, kExitUsage, "tagreader " + command + " needs a NAME");
  // Only add may carry more than a name, for its `--type`.
  if (command != "add" && args.size() > 2)
    return Refuse(err, kExitUsage, "tagreader " + command + " takes only a NAME");
  // The name is checked before any file path is built from it.
  if (!ValidReaderName(args[1]))
    return Refuse(err, kExitUsage, "a tag reader name has no '.', '/' or control character");
  if (command == "add") return Add(args, err);
  if (command == "remove") return Remove(args[1], err);
  return Show(args[1], out, err);
}

}  // namespace

// Pairs the "tagreader" word with its help text and Run.
const CommandGroup kTagReaderCommands = {
    "tagreader",
    "  vorna-lab tagreader add NAME [--type m201|750d]\n"
    "                                    attach a tag reader (an M201 unless told)\n"
    "  vorna-lab tagreader remove NAME   detach it; its tags leave the field\n"
    "  vorna-lab tagreader list          tag readers in attach order\n"
    "  vorna-lab tagreader show NAME     type, tags in the field, configuration\n",
    Run};

}  // namespace vorna::lab
