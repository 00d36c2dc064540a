/*
 * Loads and saves simulated card readers, one text file per reader, and assigns their attach
 * numbers. ParseLabReader reads known keys strictly and keeps any other line in otherLines.
 * FormatLabReader writes those lines back after the cards, so unknown lines survive a round trip.
 * Each card in a reader's field is one line of four words. TakeAttachNumber raises a counter file
 * but never below the highest attach number found in readers/ or tagreaders/, and LoadLabReaders
 * returns readers in attach order.
 */
#include "lab/devices/cards/lab_reader.h"

#include <dirent.h>

#include <algorithm>

#include "lab/devices/cards/lab_card.h"
#include "lab/devices/cards/lab_text.h"

namespace vorna::lab {
namespace {

// The order must match CardPresence, because FormatFieldCard indexes this array by it and
// ParseFieldCard casts the found index back.
constexpr const char* kPresenceNames[] = {"idle", "ready", "selected"};

std::string AttachCounterPath() { return DeviceLabFolder() + ".attach-count"; }

// Card readers and tag readers share one attach order.
constexpr const char* kAttachedFolders[] = {"readers/", "tagreaders/"};

// Files that cannot be read, and attach lines that are out of range, are skipped. Readers with
// attach 3 and 7 plus a tag reader with 9 give 9, and an empty lab gives 0.
uint32_t HighestAttachInUse() {
  long long highest = 0;
  for (const char* name : kAttachedFolders) {
    const std::string folder = DeviceLabFolder() + name;
    DIR* entries = opendir(folder.c_str());
    if (entries == nullptr) continue;
    std::vector<std::string> files;
    while (dirent* entry = readdir(entries))
      if (ValidReaderName(entry->d_name)) files.push_back(entry->d_name);
    closedir(entries);
    for (const std::string& file : files) {
      const std::optional<std::string> text = ReadLabText(folder + file);
      if (!text) continue;
      for (const LabLine& line : SplitLabLines(*text)) {
        long long attach = 0;
        if (line.key == "attach" && ParseNumber(line.value, 1, UINT32_MAX, attach))
          highest = std::max(highest, attach);
      }
    }
  }
  return static_cast<uint32_t>(highest);
}

// For example, "0a1b2c3d ready awake -" is a card with no open sector (-1).
std::string FormatFieldCard(const FieldCard& card) {
  return card.uid + " " + kPresenceNames[static_cast<int>(card.presence)] +
         (card.halted ? " halted " : " awake ") +
         (card.openSector < 0 ? std::string("-") : std::to_string(card.openSector));
}

std::optional<FieldCard> ParseFieldCard(std::string_view text) {
  std::vector<std::string_view> words;
  // Splits at every single space and runs one past the end. "a b c d" gives four words, while a
  // doubled or trailing space adds an empty word and fails the count.
  for (size_t at = 0; at <= text.size();) {
    const size_t space = std::min(text.find(' ', at), text.size());
    words.push_back(text.substr(at, space - at));
    at = space + 1;
  }
  if (words.size() != 4) return std::nullopt;
  FieldCard card;
  card.uid = std::string(words[0]);
  // The UID is only checked, then stored as given, in whatever case it was written.
  if (!ParseCardUid(card.uid)) return std::nullopt;
  const auto* presence = std::find(std::begin(kPresenceNames), std::end(kPresenceNames), words[1]);
  if (presence == std::end(kPresenceNames) || (words[2] != "halted" && words[2] != "awake"))
    return std::nullopt;
  card.presence = static_cast<CardPresence>(presence - std::begin(kPresenceNames));
  card.halted = words[2] == "halted";
  long long sector = -1;
  // "-" leaves the sector at -1; any other value must be 0 to 15.
  if (words[3] != "-" && !ParseNumber(words[3], 0, 15, sector)) return std::nullopt;
  card.openSector = static_cast<int>(sector);
  return card;
}

bool ParseNumbers(std::string_view text, std::vector<int>& numbers) {
  while (!text.empty()) {
    const size_t space = text.find(' ');
    long long number = 0;
    if (!ParseNumber(text.substr(0, space), 0, 255, number)) return false;
    numbers.push_back(static_cast<int>(number));
    // A trailing space ends the loop with nothing left to parse, so "1 2 " reads as 1 and 2.
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  }
  return true;
}

bool ParseSlots(std::string_view text, LabReader& reader) {
  for (size_t slot = 0; slot < kKeySlots; ++slot) {
    // Slot i starts at 13 * i and holds 12 hex digits plus a separating space, with no space after
    // the last slot. N slots therefore take 13N - 1 characters.
    const size_t at = slot * 13;
    if (at + 12 > text.size() || !ParseHex(text.substr(at, 12), reader.keySlots[slot].data(), 6))
      return false;
    if (slot + 1 < kKeySlots && (at + 12 >= text.size() || text[at + 12] != ' ')) return false;
  }
  return text.size() == kKeySlots * 13 - 1;
}

}  // namespace

std::string LabReaderFolder() { return DeviceLabFolder() + "readers/"; }

bool ValidReaderName(const std::string& name) {
  // Refusing '.' and '/' keeps names inside the folder and skips write siblings; control
  // characters are refused as well.
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    return c == '.' || c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

std::string FormatLabReader(const LabReader& reader) {
  std::string text = "model: " + reader.model + "\nattach: " + std::to_string(reader.attach) +
                     "\ncard key: " + reader.cardKey + "\nprotocol: " +
                     (reader.protocol == 0 ? std::string("none") : HexText(&reader.protocol, 1)) +
                     "\nfield: " + (reader.fieldOn ? "on" : "off") + "\nbeeps:";
  // With no beeps the line is a bare "beeps:", which ParseLabReader also accepts as a key.
  for (int beep : reader.beeps) text += " " + std::to_string(beep);
  text +=
      "\nkey store: " + HexText(reader.keyStore.data(), reader.keyStore.size()) + "\nkey slots:";
  for (const auto& slot : reader.keySlots) text += " " + HexText(slot.data(), slot.size());
  text += "\n";
  for (const FieldCard& card : reader.field) text += "card: " + FormatFieldCard(card) + "\n";
  for (const std::string& line : reader.otherLines) text += line + "\n";
  return text;
}

std::optional<LabReader> ParseLabReader(const std::string& name, const std::string& text) {
  LabReader reader;
  reader.name = name;
  // Attach, key store and key slots are required; the other keys may be missing and keep their
  // defaults.
  bool hasAttach = false, hasStore = false, hasSlots = false;
  for (const LabLine& line : SplitLabLines(text)) {
    long long number = 0;
    if (line.key == "model") {
      reader.model = std::string(line.value);
    } else if (line.key == "attach") {
      if (!ParseNumber(line.value, 1, UINT32_MAX, number)) return std::nullopt;
      reader.attach = static_cast<uint32_t>(number);
      hasAttach = true;
    } else if (line.key == "card key") {
      reader.cardKey = std::string(line.value);
    } else if (line.key == "protocol") {
      if (line.value != "none" && !ParseHex(line.value, &reader.protocol, 1)) return std::nullopt;
    } else if (line.key == "field") {
      if (line.value != "on" && line.value != "off") return std::nullopt;
      reader.fieldOn = line.value == "on";
    } else if (line.key == "beeps" || line.key == "beeps:") {
      // Repeated beeps lines append to the same list.
      if (!ParseNumbers(line.value, reader.beeps)) return std::nullopt;
    } else if (line.key == "key store") {
      hasStore = ParseHex(line.value, reader.keyStore.data(), reader.keyStore.size());
      if (!hasStore) return std::nullopt;
    } else if (line.key == "key slots") {
      hasSlots = ParseSlots(line.value, reader);
      if (!hasSlots) return std::nullopt;
    } else if (line.key == "card") {
      std::optional<FieldCard> card = ParseFieldCard(line.value);
      if (!card) return std::nullopt;
      // Card lines accumulate in file order.
      reader.field.push_back(*card);
    } else if (!line.key.empty() || !line.value.empty()) {
      // A line with only a key is kept as that key; otherwise it is rebuilt as "key: value".
      reader.otherLines.emplace_back(line.value.empty()
                                         ? std::string(line.key)
                                         : std::string(line.key) + ": " + std::string(line.value));
    }
  }
  if (!hasAttach || !hasStore || !hasSlots) return std::nullopt;
  return reader;
}

std::optional<LabReader> LoadLabReader(const std::string& name) {
  // Checking the name first keeps it from reaching outside the readers folder.
  if (!ValidReaderName(name)) return std::nullopt;
  std::optional<std::string> text = ReadLabText(LabReaderFolder() + name);
  return text ? ParseLabReader(name, *text) : std::nullopt;
}

std::vector<LabReader> LoadLabReaders() {
  std::vector<LabReader> readers;
  DIR* folder = opendir(LabReaderFolder().c_str());
  if (folder == nullptr) return readers;
  std::vector<std::string> names;
  while (dirent* entry = readdir(folder)) {
    // A sibling left by an interrupted write has a '.' in its name: skipped.
    const std::string name = entry->d_name;
    // Entries whose type readdir does not report pass this check and are dropped only if they fail
    // to load.
    if (ValidReaderName(name) && entry->d_type != DT_DIR) names.push_back(name);
  }
  closedir(folder);
  for (const std::string& name : names)
    if (std::optional<LabReader> reader = LoadLabReader(name)) readers.push_back(*reader);
  // Readers with the same attach number come out in no set order, because std::sort is not stable.
  std::sort(readers.begin(), readers.end(),
            [](const LabReader& a, const LabReader& b) { return a.attach < b.attach; });
  return readers;
}

bool SaveLabReader(const LabReader& reader, LabWrite mode) {
  return ValidReaderName(reader.name) &&
         WriteLabFile(LabReaderFolder() + reader.name, FormatLabReader(reader), mode);
}

uint32_t TakeAttachNumber() {
  long long last = 0;
  if (std::optional<std::string> text = ReadLabText(AttachCounterPath())) {
    std::string digits = *text;
    while (!digits.empty() && digits.back() == '\n') digits.pop_back();
    // The cap of UINT32_MAX - 1 leaves room for the increment below.
    ParseNumber(digits, 0, UINT32_MAX - 1, last);
  }
  // A lost counter must not hand out a number still in use.
  last = std::max<long long>(last, HighestAttachInUse());
  // For example, a counter of 4 while a reader holds 9 gives 10.
  const uint32_t next = static_cast<uint32_t>(last + 1);
  // The counter is rewritten with the number handed out, so the next call continues from it.
  WriteLabFile(AttachCounterPath(), std::to_string(next) + "\n");
  return next;
}

// Readers are searched in attach order, so the first one listing the UID wins, and a copy of it is
// returned.
std::optional<LabReader> ReaderHoldingCard(const std::string& uid) {
  for (const LabReader& reader : LoadLabReaders())
    for (const FieldCard& card : reader.field)
      if (card.uid == uid) return reader;
  return std::nullopt;
}

}  // namespace vorna::lab
