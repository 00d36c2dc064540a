// Simulated ISO 15693 tags: added blank or as a ready-made goods label,
// placed on a tag reader (moving from another), taken off, removed, listed,
// given faults and shown block by block.
#include <glib.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <optional>

#include "command_errors.h"
#include "config/text_encoding.h"
#include "devices/tags/tag_layout.h"
#include "lab/devices/cards/lab_text.h"
#include "lab/devices/tags/goods_label.h"
#include "lab/devices/tags/lab_tag.h"
#include "lab/devices/tags/lab_tag_reader.h"
#include "lab_command.h"

namespace vorna::lab {
namespace {

// Upper bound for the `--fail-reads` count that Fault accepts; the refusal text there quotes the
// same 0 to 1000000 range, so the two must change together.
constexpr long long kMostFailingReads = 1000000;

// Takes the tag off every tag reader; false when a reader could not be written.
bool TakeFromFields(const std::string& uid) {
  // Every reader is loaded, but only readers that hold the UID are changed and saved. The loop
  // stops at the first failed save, so readers earlier in the list may already be saved without
  // the tag while later ones still list it.
  for (LabTagReader& reader : LoadLabTagReaders()) {
    if (!reader.has(uid)) continue;
    std::erase(reader.tags, uid);
    // Without this, a reader whose selected tag is the one leaving would still name a UID that is
    // no longer in its tags.
    if (reader.selected == uid) reader.selected.clear();
    if (!SaveLabTagReader(reader, LabWrite::kDurable)) return false;
  }
  return true;
}

// A tag exists when a file named by its UID text is in the tag folder. Run passes the text rebuilt
// by TagUidText, so every spelling that parses to the same bytes finds the same file.
bool TagExists(const std::string& uid) { return access((LabTagFolder() + uid).c_str(), F_OK) == 0; }

// Whole-string parse: "12.50" gives 12.5 and "1e3" gives 1000. "12.5x" fails because `stop` does
// not reach the end, and "nan" or "inf" fail the isfinite test. from_chars takes no leading '+' or
// whitespace.
std::optional<double> ParsePrice(const std::string& text) {
  double price = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, price);
  if (text.empty() || error != std::errc() || stop != end || !std::isfinite(price))
    return std::nullopt;
  return price;
}

// The shortest text that reads back as the same price.
std::string PriceText(double price) {
  // to_chars with no format writes the shortest text that reads back to the same double, so 12.5
  // prints as "12.5", not "12.500000". "?" appears only if the buffer is too short.
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, price);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

// The options after the UID; an empty result means they were fine.
std::string ParseAddOptions(const std::vector<std::string>& args, int& blocks,
                            std::optional<GoodsLabel>& label) {
  std::optional<std::string> number, price, name;
  // args[0] is "add" and args[1] the UID, so options start at index 2. Each step uses an option
  // and its value. A repeated option overwrites the earlier one, so "--blocks 4 --blocks 8" gives
  // 8.
  for (size_t i = 2; i < args.size(); i += 2) {
    const std::string& option = args[i];
    // An unknown word is refused before its value is checked, so a trailing "--bogus" reports
    // "unknown option", not a missing value.
    if (option != "--blocks" && option != "--number" && option != "--price" && option != "--name")
      return "unknown option " + option;
    if (i + 1 >= args.size()) return option + " needs a value";
    const std::string& value = args[i + 1];
    if (option == "--blocks") {
      long long count = 0;
      // The refusal spells out the 1 to 256 range, so its text needs changing together with
      // kMostTagBlocks.
      if (!ParseNumber(value, 1, kMostTagBlocks, count))
        return "a tag has 1 to 256 blocks, not \"" + value + "\"";
      blocks = static_cast<int>(count);
    } else {
      (option == "--number" ? number : option == "--price" ? price : name) = value;
    }
  }
  // With none of the label options, the tag is blank; `label` stays empty and `blocks` keeps the
  // default or the `--blocks` value.
  if (!number && !price && !name) return {};
  if (!number || !price || !name) return "--number, --price and --name go together";
  long long parsedNumber = 0;
  // The range is limited to int32, so the cast into GoodsLabel at the label line cannot overflow.
  if (!ParseNumber(*number, INT32_MIN, INT32_MAX, parsedNumber))
    return "a number is a 32-bit whole number, not \"" + *number + "\"";
  const std::optional<double> parsedPrice = ParsePrice(*price);
  if (!parsedPrice) return "a price is a decimal number, not \"" + *price + "\"";
  if (!g_utf8_validate(name->data(), static_cast<gssize>(name->size()), nullptr))
    return "a name is UTF-8 text";
  label = GoodsLabel{static_cast<int32_t>(parsedNumber), *parsedPrice, Utf8ToUtf16(*name)};
  // The limit counts UTF-16 units after conversion, so a character outside the Basic Multilingual
  // Plane counts as two. `label` is already set when this or the next check fails, but Add returns
  // on any problem and never reads it.
  if (label->name.size() > kMaxTagNameUnits) return "a name has at most 48 characters";
  // This check runs after all options are read, so `--blocks` may come before or after the label
  // options. It compares against the block count the label needs for this name length.
  if (blocks < LabelBlocks(label->name.size()))
    return "that label needs " + std::to_string(LabelBlocks(label->name.size())) + " blocks";
  return {};
}

int Add(const std::string& uid, const std::vector<std::string>& args, std::ostream& err) {
  int blocks = kDefaultTagBlocks;
  std::optional<GoodsLabel> label;
  if (std::string problem = ParseAddOptions(args, blocks, label); !problem.empty())
    return Refuse(err, kExitUsage, problem);
  // Only the options are checked before locking. The lock is held from the existence check through
  // the save.
  DeviceLabLock lock;
  if (!lock.Held()) return Refuse(err, kExitFailed, "cannot lock " + DeviceLabFolder());
  if (TagExists(uid)) return Refuse(err, kExitFailed, "tag " + uid + " already exists");
  // Run built `uid` from a UID that parsed, so this second parse cannot be empty.
  LabTag tag = BlankTag(*ParseTagUid(uid), blocks);
  // The label is written into the in-memory blocks before the single save, so a failed label write
  // leaves no tag file behind.
  if (label && !WriteGoodsLabel(tag, *label))
    return Refuse(err, kExitFailed, "cannot write the label");
  if (!SaveLabTag(tag, LabWrite::kDurable))
    return Refuse(err, kExitFailed, "cannot write " + LabTagFolder() + uid);
  return kExitOk;
}

int Place(const std::string& uid, const std::vector<std::string>& args, std::ostream& err) {
  if (!TagExists(uid)) return Refuse(err, kExitFailed, "no tag " + uid);
  std::optional<LabTagReader> reader;
  // Three words mean a reader was named. Otherwise the lab must have exactly one reader: with none
  // or two, the refusal reports the count.
  if (args.size() == 3) {
    reader = LoadLabTagReader(args[2]);
    if (!reader) return Refuse(err, kExitFailed, "no tag reader " + args[2]);
  } else {
    std::vector<LabTagReader> readers = LoadLabTagReaders();
    if (readers.size() != 1)
      return Refuse(err, kExitUsage,
                    "tag place needs a TAGREADER: the lab has " + std::to_string(readers.size()) +
                        " tag readers");
    reader = readers[0];
  }
  // The tag is taken off every reader first, including the target. A tag already on this reader is
  // then not listed twice, and a tag on another reader moves.
  if (!TakeFromFields(uid)) return Refuse(err, kExitFailed, "cannot write the tag readers");
  // The copy loaded above may still list the UID and its old selection. Saving that copy would
  // undo TakeFromFields on this reader and list the tag twice.
  reader = LoadLabTagReader(reader->name);  // as it is now, without the tag
  reader->tags.push_back(uid);
  if (!SaveLabTagReader(*reader, LabWrite::kDurable))
    return Refuse(err, kExitFailed, "cannot write " + LabTagReaderFolder() + reader->name);
  return kExitOk;
}

int Take(const std::string& uid, std::ostream& err) {
  // A UID that a reader still lists is taken off even when its tag file is gone.
  if (!TagExists(uid) && !TagReaderHolding(uid)) return Refuse(err, kExitFailed, "no tag " + uid);
  return TakeFromFields(uid) ? kExitOk : Refuse(err, kExitFailed, "cannot write the tag readers");
}

int Remove(const std::string& uid, std::ostream& err) {
  if (!TagExists(uid)) return Refuse(err, kExitFailed, "no tag " + uid);
  // Readers are cleared before the file is deleted. If any reader save fails, the tag file stays.
  if (!TakeFromFields(uid)) return Refuse(err, kExitFailed, "cannot write the tag readers");
  unlink((LabTagFolder() + uid).c_str());
  return kExitOk;
}

// Readers are loaded once for all tags. A tag listed by more than one reader shows the last one in
// load order, and "-" when none holds it.
int List(std::ostream& out) {
  const std::vector<LabTagReader> readers = LoadLabTagReaders();
  for (const std::string& uid : LabTagUids()) {
    std::string where = "-";
    for (const LabTagReader& reader : readers)
      if (reader.has(uid)) where = reader.name;
    out << uid << "\t" << where << "\n";
  }
  return kExitOk;
}

int Fault(const std::string& uid, const std::vector<std::string>& args, std::ostream& err) {
  // args[2] always exists here, because the fault shape requires at least three words.
  const std::string& option = args[2];
  long long failReads = 0;
  if (option == "--fail-reads") {
    // A count is taken only when exactly four words were given; `--garbled` and `--none` must
    // stand alone.
    if (args.size() != 4 || !ParseNumber(args[3], 0, kMostFailingReads, failReads))
      return Refuse(err, kExitUsage, "--fail-reads takes a count from 0 to 1000000");
  } else if ((option != "--garbled" && option != "--none") || args.size() != 3) {
    return Refuse(err, kExitUsage,
                  "usage: vorna-lab tag fault UID --fail-reads N | --garbled | --none");
  }
  // The tag is loaded only after the arguments pass, so a usage error is reported even for an
  // unknown UID.
  std::optional<LabTag> tag = LoadLabTag(uid);
  if (!tag) return Refuse(err, kExitFailed, "no tag " + uid);
  // `--fail-reads` leaves `garbled` unchanged and `--garbled` leaves the count unchanged; only
  // `--none` clears both.
  if (option == "--fail-reads") tag->failReads = static_cast<uint32_t>(failReads);
  if (option == "--garbled") tag->garbled = true;
  if (option == "--none") {
    tag->failReads = 0;
    tag->garbled = false;
  }
  if (!SaveLabTag(*tag, LabWrite::kDurable))
    return Refuse(err, kExitFailed, "cannot write " + LabTagFolder() + uid);
  return kExitOk;
}

int Show(const std::string& uid, std::ostream& out, std::ostream& err) {
  const std::optional<LabTag> tag = LoadLabTag(uid);
  if (!tag) return Refuse(err, kExitFailed, "no tag " + uid);
  const std::optional<LabTagReader> reader = TagReaderHolding(uid);
  // The DSFID is one byte, shown as hex, and "-" stands for no reader.
  out << "reader: " << (reader ? reader->name : "-") << "\ndsfid: " << HexText(&tag->dsfid, 1)
      << "\n";
  if (tag->failReads > 0) out << "fault: next " << tag->failReads << " reads fail\n";
  if (tag->garbled) out << "fault: garbled report\n";
  // The number, price and name lines appear only when ReadGoodsLabel finds a label in the blocks.
  if (const std::optional<GoodsLabel> label = ReadGoodsLabel(*tag))
    out << "number: " << label->number << "\nprice: " << PriceText(label->price)
        << "\nname: " << Utf16ToUtf8(label->name) << "\n";
  // Each block is printed as its 4 bytes in hex, numbered from 0.
  for (size_t block = 0; block < tag->blocks.size(); ++block)
    out << "block " << block << ": " << HexText(tag->blocks[block].data(), 4) << "\n";
  return kExitOk;
}

// The words each command takes after "tag".
constexpr CommandShape kShapes[] = {
    {"add", 2, 10, "UID [--blocks N] [--number N --price P --name TEXT]"},
    {"place", 2, 3, "UID [TAGREADER]"},
    {"take", 2, 2, "UID"},
    {"remove", 2, 2, "UID"},
    {"list", 1, 1, ""},
    {"fault", 3, 4, "UID --fail-reads N | --garbled | --none"},
    {"show", 2, 2, "UID"},
};

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // ShapeProblem checks the command name and its word count against kShapes before anything else.
  if (std::string problem = ShapeProblem("tag", kShapes, args); !problem.empty())
    return Refuse(err, kExitUsage, problem);
  const std::string& command = args[0];
  std::string uid;
  // "list" is the only shape with one word. Every other command's second word is a UID, refused
  // here if it does not parse.
  if (args.size() > 1) {
    const std::optional<LabTagUid> bytes = ParseTagUid(args[1]);
    if (!bytes)
      return Refuse(err, kExitUsage, "a tag UID is 16 hex digits, not \"" + args[1] + "\"");
    // From here on, files are named by TagUidText's spelling of the parsed bytes, not by what was
    // typed.
    uid = TagUidText(*bytes);
  }
  if (command == "add") return Add(uid, args, err);  // checks its options before it locks
  // One lock covers each remaining command until Run returns. The commands it calls do not lock
  // again.
  DeviceLabLock lock;
  if (!lock.Held()) return Refuse(err, kExitFailed, "cannot lock " + DeviceLabFolder());
  if (command == "place") return Place(uid, args, err);
  if (command == "take") return Take(uid, err);
  if (command == "remove") return Remove(uid, err);
  if (command == "list") return List(out);
  if (command == "fault") return Fault(uid, args, err);
  // "show" is the last name in kShapes that is not handled above.
  return Show(uid, out, err);
}

}  // namespace

// Pairs the "tag" word with its help text and Run.
const CommandGroup kTagCommands = {
    "tag",
    "  vorna-lab tag add UID [--blocks N] [--number N --price P --name TEXT]\n"
    "                                    a blank tag (UID: 16 hex digits, 28 blocks),\n"
    "                                    or a ready-made goods label\n"
    "  vorna-lab tag place UID [TAGREADER] put it on a tag reader (moves it)\n"
    "  vorna-lab tag take UID            take it off\n"
    "  vorna-lab tag remove UID          throw it away\n"
    "  vorna-lab tag list                tags and their tag readers\n"
    "  vorna-lab tag fault UID --fail-reads N | --garbled | --none\n"
    "                                    its next N reads fail; its report is garbled\n"
    "  vorna-lab tag show UID            reader, DSFID, label and every block\n",
    Run};

}  // namespace vorna::lab
