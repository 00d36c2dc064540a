/*
 * Reads and writes the text files of simulated tag readers, one per reader name under the lab's
 * tagreaders folder, and finds readers by attach number or by a tag they hold. Both types share
 * the type, attach and tag lines. FormatLabTagReader writes config lines only for an M201 and
 * protocol, field and selected lines only for a 750D, while ParseLabTagReader accepts all of them
 * for either type. The lookups reload every file on each call and return detached copies, so a
 * change lasts only once it is written back through SaveLabTagReader.
 */
#include "lab/devices/tags/lab_tag_reader.h"

#include <dirent.h>

#include <algorithm>

#include "lab/devices/cards/lab_reader.h"
#include "lab/devices/cards/lab_text.h"
#include "lab/devices/tags/lab_tag.h"

namespace vorna::lab {
namespace {

// Starting contents for config blocks 1, 3 and 4 of a new M201 (see NewTagReader). The other
// blocks start zeroed.
constexpr ConfigBlock kNewPowerBlock = {0x04, 0, 0, 0x01, 0, 0, 0, 0};
constexpr ConfigBlock kNewInventoryBlock = {0, 0, 0, 0, 0, 0x01, 0, 0};
constexpr ConfigBlock kNewStartBlock = {0x01, 0, 0, 0, 0, 0, 0, 0};

// "HEX16 saved HEX16"
bool ParseConfig(std::string_view text, ConfigCopies& copies) {
  // One ConfigBlock is 8 bytes, so kHex is 16 digits. A valid value is therefore 16 + 7 + 16 = 39
  // characters, and any other length fails before hex parsing.
  constexpr size_t kHex = 2 * sizeof(ConfigBlock);
  return text.size() == 2 * kHex + 7 && text.substr(kHex, 7) == " saved " &&
         ParseHex(text.substr(0, kHex), copies.working.data(), copies.working.size()) &&
         ParseHex(text.substr(kHex + 7), copies.saved.data(), copies.saved.size());
}

}  // namespace

// The match is an exact string comparison, so a UID listed in another letter case is not found.
bool LabTagReader::has(const std::string& uid) const {
  return std::find(tags.begin(), tags.end(), uid) != tags.end();
}

// Every value other than kM201 is named "750d".
const char* TagReaderTypeName(TagReaderType type) {
  return type == TagReaderType::kM201 ? "m201" : "750d";
}

std::optional<TagReaderType> ParseTagReaderType(const std::string& text) {
  if (text == "m201") return TagReaderType::kM201;
  if (text == "750d") return TagReaderType::k750D;
  return std::nullopt;
}

// Only an M201 gets configuration, with working and saved copies equal from the start. attach
// stays 0, although ParseLabTagReader reads back only attach values from 1 upward.
LabTagReader NewTagReader(const std::string& name, TagReaderType type) {
  LabTagReader reader;
  reader.name = name;
  reader.type = type;
  if (type == TagReaderType::kM201) {
    for (const auto& [block, bytes] :
         {std::pair{1, kNewPowerBlock}, std::pair{3, kNewInventoryBlock},
          std::pair{4, kNewStartBlock}})
      reader.config[block] = {bytes, bytes};
  }
  return reader;
}

std::string LabTagReaderFolder() { return DeviceLabFolder() + "tagreaders/"; }

// Writes type and attach first, then the type's own lines. A protocol of 0 is written as "none"
// and an empty selection as "-", the forms ParseLabTagReader maps back. Tag lines follow the
// vector order, which keeps placement order.
std::string FormatLabTagReader(const LabTagReader& reader) {
  std::string text = std::string("type: ") + TagReaderTypeName(reader.type) +
                     "\nattach: " + std::to_string(reader.attach) + "\n";
  if (reader.type == TagReaderType::kM201) {
    for (int block = 0; block < kConfigBlocks; ++block) {
      const ConfigCopies& copies = reader.config[block];
      text += "config " + std::to_string(block) + ": " + HexText(copies.working.data(), 8) +
              " saved " + HexText(copies.saved.data(), 8) + "\n";
    }
  } else {
    text +=
        "protocol: " + (reader.protocol == 0 ? std::string("none") : HexText(&reader.protocol, 1)) +
        "\nfield: " + (reader.fieldOn ? "on" : "off") +
        "\nselected: " + (reader.selected.empty() ? "-" : reader.selected) + "\n";
  }
  for (const std::string& uid : reader.tags) text += "tag: " + uid + "\n";
  return text;
}

// Type and attach are required. Config lines may come in any order and a repeated index overwrites
// the earlier one. Tag lines append in file order, duplicates included.
std::optional<LabTagReader> ParseLabTagReader(const std::string& name, const std::string& text) {
  LabTagReader reader;
  reader.name = name;
  bool hasType = false, hasAttach = false;
  for (const LabLine& line : SplitLabLines(text)) {
    long long number = 0;
    if (line.key == "type") {
      const std::optional<TagReaderType> type = ParseTagReaderType(std::string(line.value));
      if (!type) return std::nullopt;
      reader.type = *type;
      hasType = true;
    } else if (line.key == "attach") {
      if (!ParseNumber(line.value, 1, UINT32_MAX, number)) return std::nullopt;
      reader.attach = static_cast<uint32_t>(number);
      hasAttach = true;
    } else if (line.key.substr(0, 7) == "config ") {
      // The index range 0..kConfigBlocks-1 (0..7) keeps the lookup inside the config array before
      // ParseConfig fills it.
      if (!ParseNumber(line.key.substr(7), 0, kConfigBlocks - 1, number) ||
          !ParseConfig(line.value, reader.config[static_cast<size_t>(number)]))
        return std::nullopt;
    } else if (line.key == "protocol") {
      // "none" leaves protocol at its default 0, matching how FormatLabTagReader writes 0.
      if (line.value != "none" && !ParseHex(line.value, &reader.protocol, 1)) return std::nullopt;
    } else if (line.key == "field") {
      if (line.value != "on" && line.value != "off") return std::nullopt;
      reader.fieldOn = line.value == "on";
    } else if (line.key == "selected") {
      // The selected UID must be well formed but is not checked against the tag lines.
      if (line.value != "-" && !ParseTagUid(std::string(line.value))) return std::nullopt;
      reader.selected = line.value == "-" ? std::string() : std::string(line.value);
    } else if (line.key == "tag") {
      if (!ParseTagUid(std::string(line.value))) return std::nullopt;
      reader.tags.emplace_back(line.value);
    } else if (!line.key.empty() || !line.value.empty()) {
      return std::nullopt;
    }
  }
  if (!hasType || !hasAttach) return std::nullopt;
  return reader;
}

// The name is checked before it is joined onto the folder path, the same check SaveLabTagReader
// applies before writing.
std::optional<LabTagReader> LoadLabTagReader(const std::string& name) {
  if (!ValidReaderName(name)) return std::nullopt;
  const std::optional<std::string> text = ReadLabText(LabTagReaderFolder() + name);
  return text ? ParseLabTagReader(name, *text) : std::nullopt;
}

// Names are collected and the folder closed before any file is loaded. Files that fail to read or
// parse are silently left out. std::sort is not stable, so readers sharing an attach value come in
// no fixed order.
std::vector<LabTagReader> LoadLabTagReaders() {
  std::vector<LabTagReader> readers;
  DIR* folder = opendir(LabTagReaderFolder().c_str());
  if (folder == nullptr) return readers;
  std::vector<std::string> names;
  while (dirent* entry = readdir(folder)) {
    // A sibling left by an interrupted write has a '.' in its name: skipped.
    if (ValidReaderName(entry->d_name) && entry->d_type != DT_DIR) names.push_back(entry->d_name);
  }
  closedir(folder);
  for (const std::string& name : names)
    if (std::optional<LabTagReader> reader = LoadLabTagReader(name)) readers.push_back(*reader);
  std::sort(readers.begin(), readers.end(),
            [](const LabTagReader& a, const LabTagReader& b) { return a.attach < b.attach; });
  return readers;
}

bool SaveLabTagReader(const LabTagReader& reader, LabWrite mode) {
  return ValidReaderName(reader.name) &&
         WriteLabFile(LabTagReaderFolder() + reader.name, FormatLabTagReader(reader), mode);
}

// Each call reloads all readers and returns the first in attach order with that number.
std::optional<LabTagReader> TagReaderByAttach(uint32_t attach) {
  for (LabTagReader& reader : LoadLabTagReaders())
    if (reader.attach == attach) return std::move(reader);
  return std::nullopt;
}

// Returns the first reader in attach order whose tag lines contain the UID exactly.
std::optional<LabTagReader> TagReaderHolding(const std::string& uid) {
  for (LabTagReader& reader : LoadLabTagReaders())
    if (reader.has(uid)) return std::move(reader);
  return std::nullopt;
}

}  // namespace vorna::lab
