// Simulated MIFARE Classic cards: added blank, placed in a reader's field or
// on a virtual PC/SC reader (moving from where it lay), taken out, removed,
// listed, shown block by block and given raw block bytes (a damaged or
// foreign card).
#include <unistd.h>

#include <optional>

#include "command_errors.h"
#include "lab/devices/cards/lab_card.h"
#include "lab/devices/cards/lab_reader.h"
#include "lab/devices/cards/lab_text.h"
#include "lab/devices/cards/pcsc_placement.h"
#include "lab_command.h"
#include "pcsc_card_commands.h"

namespace vorna::lab {
namespace {

const char* StateName(const FieldCard* card) {
  if (card == nullptr) return "idle";
  if (card->presence == CardPresence::kSelected) return "selected";
  return card->halted ? "halted" : "idle";
}

struct CardPlace {
  std::string where = "-";  // the lab reader, "pcsc:PORT" on a virtual PC/SC reader
  std::string state = "idle";
};

CardPlace WhereCardLies(const std::string& uid) {
  CardPlace place;
  for (const LabReader& reader : LoadLabReaders())
    for (const FieldCard& card : reader.field)
      if (card.uid == uid) place = {reader.name, StateName(&card)};
  if (std::optional<PcscPlacement> placement = LivePcscPlacement(uid))
    place.where = "pcsc:" + std::to_string(placement->port);
  return place;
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

// On a virtual PC/SC reader, out of every lab field. The lab lock is not
// held while the card starts: it takes it for every command.
int PlaceOnPcsc(const std::string& uid, const PcscPlaceOptions& options, std::ostream& out,
                std::ostream& err) {
  const auto claim = [&uid]() -> std::string {
    if (!CardExists(uid)) return "no card " + uid;
    return TakeFromFields(uid) ? "" : "cannot write the readers";
  };
  return StartPcscCard(uid, options, claim, out, err);
}

// The lab reader `card place UID [READER]` puts the card into; nothing, with
// a refusal written and its status, when there is none.
std::optional<LabReader> PlaceTarget(const std::string& uid, const std::vector<std::string>& args,
                                     int& status, std::ostream& err) {
  status = kExitFailed;
  if (!CardExists(uid)) {
    Refuse(err, status, "no card " + uid);
    return std::nullopt;
  }
  if (args.size() == 3) {
    std::optional<LabReader> reader = LoadLabReader(args[2]);
    if (!reader) Refuse(err, status, "no reader " + args[2]);
    return reader;
  }
  std::vector<LabReader> readers = LoadLabReaders();
  if (readers.size() == 1) return readers[0];
  status = kExitUsage;
  Refuse(err, status,
         "card place needs a READER: the lab has " + std::to_string(readers.size()) + " readers");
  return std::nullopt;
}

// Refuses a place or remove that would fail, before a card on a PC/SC reader
// is taken off it; kExitOk when the command can go ahead.
int CheckMove(const std::string& command, const std::string& uid,
              const std::vector<std::string>& args, bool toPcsc, PcscPlaceOptions& pcsc,
              std::ostream& err) {
  if (toPcsc) {
    std::string problem = ParsePcscPlace({args.begin() + 2, args.end()}, pcsc);
    if (!problem.empty()) return Refuse(err, kExitUsage, problem);
  } else if (command == "place" && args.size() > 3) {
    return Refuse(err, kExitUsage, "usage: vorna-lab card place UID [READER]");
  }
  DeviceLabLock lock;
  if (command == "place" && !toPcsc) {
    int status = kExitOk;
    return PlaceTarget(uid, args, status, err) ? kExitOk : status;
  }
  if (command != "take" && !CardExists(uid)) return Refuse(err, kExitFailed, "no card " + uid);
  return kExitOk;
}

int Place(const std::string& uid, const std::vector<std::string>& args, std::ostream& err) {
  int status = kExitFailed;
  std::optional<LabReader> reader = PlaceTarget(uid, args, status, err);
  if (!reader) return status;
  if (!TakeFromFields(uid)) return Refuse(err, kExitFailed, "cannot write the readers");
  reader = LoadLabReader(reader->name);  // as it is now, without the card
  reader->field.push_back(FieldCard{uid});
  if (!SaveLabReader(*reader, LabWrite::kDurable))
    return Refuse(err, kExitFailed, "cannot write " + LabReaderFolder() + reader->name);
  return kExitOk;
}

int Take(const std::string& uid, bool wasOnPcsc, std::ostream& err) {
  if (!wasOnPcsc && !CardExists(uid) && !ReaderHoldingCard(uid))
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
  for (const std::string& uid : LabCardUids()) {
    const CardPlace place = WhereCardLies(uid);
    out << uid << "\t" << place.where << "\t" << place.state << "\n";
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
  const CardPlace place = WhereCardLies(uid);
  out << "reader: " << place.where << "\nstate: " << place.state << "\n";
  for (int block = 0; block < kCardBlocks; ++block)
    out << "block " << block << ": " << HexText(card->blocks[block].data(), 16) << "\n";
  return kExitOk;
}

// The words each command takes after "card".
constexpr CommandShape kShapes[] = {
    {"add", 2, 2, "UID"},
    {"place", 2, 7, "UID [READER | --pcsc [--port N] [--leave-after N]]"},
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
  // A card on a PC/SC reader leaves it before it goes anywhere else: only for
  // a command that will do, and without the lab lock, which its process needs
  // to end.
  const bool toPcsc = command == "place" && args.size() > 2 && args[2] == "--pcsc";
  PcscPlaceOptions pcscOptions;
  bool wasOnPcsc = false;
  if (command == "place" || command == "take" || command == "remove") {
    if (const int refused = CheckMove(command, uid, args, toPcsc, pcscOptions, err);
        refused != kExitOk)
      return refused;
    wasOnPcsc = EndPcscPlacement(uid);
  }
  if (toPcsc) return PlaceOnPcsc(uid, pcscOptions, out, err);
  DeviceLabLock lock;
  if (!lock.Held()) return Refuse(err, kExitFailed, "cannot lock " + DeviceLabFolder());
  if (command == "add") return Add(uid, err);
  if (command == "place") return Place(uid, args, err);
  if (command == "take") return Take(uid, wasOnPcsc, err);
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
    "  vorna-lab card place UID --pcsc [--port N] [--leave-after N]\n"
    "                                    on the virtual PC/SC reader (vsmartcard-vpcd,\n"
    "                                    port 35963); it leaves after N commands if asked\n"
    "  vorna-lab card take UID           take it out of the field\n"
    "  vorna-lab card remove UID         throw it away\n"
    "  vorna-lab card list               cards, their readers and states\n"
    "  vorna-lab card block UID N HEX32  set block N's 16 raw bytes\n"
    "  vorna-lab card show UID           reader, state and every block (real key A)\n",
    Run};

}  // namespace vorna::lab
