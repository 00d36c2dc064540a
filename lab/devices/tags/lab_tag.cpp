/*
 * Converts simulated tag records between their in-memory form and line-based text files, one per
 * tag under the lab's tags folder. The UID's hex text doubles as the file name: ParseTagUid and
 * TagUidText map between the two. FormatLabTag and ParseLabTag are the writing and reading sides
 * of the file format, and LoadLabTag and SaveLabTag join them to that folder. LabTagUids lists the
 * folder and keeps only names that come back unchanged through ParseTagUid and TagUidText.
 */
#include "lab/devices/tags/lab_tag.h"

#include <dirent.h>

#include <algorithm>

#include "lab/devices/cards/lab_text.h"

namespace vorna::lab {

// The result is a UID only when ParseHex accepts the text for all uid.size() bytes; any other text
// gives no UID.
std::optional<LabTagUid> ParseTagUid(const std::string& text) {
  LabTagUid uid{};
  if (!ParseHex(text, uid.data(), uid.size())) return std::nullopt;
  return uid;
}

std::string TagUidText(const LabTagUid& uid) { return HexText(uid.data(), uid.size()); }

// The clamp keeps at least one block, which ParseLabTag requires when reading the file back. For
// example, 0 or -5 gives 1 block and 300 gives kMostTagBlocks (256); every block starts zeroed.
LabTag BlankTag(const LabTagUid& uid, int blocks) {
  LabTag tag;
  tag.uid = uid;
  tag.blocks.assign(static_cast<size_t>(std::clamp(blocks, 1, kMostTagBlocks)), LabTagBlock{});
  return tag;
}

std::string LabTagFolder() { return DeviceLabFolder() + "tags/"; }

// Blocks are numbered by their vector position from 0, the order ParseLabTag insists on. Each
// block line holds 4 bytes of hex.
std::string FormatLabTag(const LabTag& tag) {
  std::string text = "uid: " + TagUidText(tag.uid) + "\ndsfid: " + HexText(&tag.dsfid, 1) +
                     "\nfail reads: " + std::to_string(tag.failReads) +
                     "\ngarbled: " + (tag.garbled ? "yes" : "no") + "\n";
  for (size_t block = 0; block < tag.blocks.size(); ++block)
    text += "block " + std::to_string(block) + ": " + HexText(tag.blocks[block].data(), 4) + "\n";
  return text;
}

// A repeated uid, dsfid, fail reads or garbled line overwrites the earlier one. Keys that never
// appear keep the LabTag defaults. Any unknown non-empty key rejects the whole text.
std::optional<LabTag> ParseLabTag(const std::string& text) {
  LabTag tag;
  bool hasUid = false;
  for (const LabLine& line : SplitLabLines(text)) {
    long long number = 0;
    if (line.key == "uid") {
      if (!ParseHex(line.value, tag.uid.data(), tag.uid.size())) return std::nullopt;
      hasUid = true;
    } else if (line.key == "dsfid") {
      if (!ParseHex(line.value, &tag.dsfid, 1)) return std::nullopt;
    } else if (line.key == "fail reads") {
      // The range 0..UINT32_MAX keeps the cast to uint32_t exact.
      if (!ParseNumber(line.value, 0, UINT32_MAX, number)) return std::nullopt;
      tag.failReads = static_cast<uint32_t>(number);
    } else if (line.key == "garbled") {
      if (line.value != "yes" && line.value != "no") return std::nullopt;
      tag.garbled = line.value == "yes";
    } else if (line.key.substr(0, 6) == "block ") {
      // Blocks are listed in order, from 0.
      LabTagBlock block{};
      // A block number must equal the count already read, so "block 0", "block 2" fails at the
      // second line. The range check caps a tag at kMostTagBlocks (256) blocks.
      if (!ParseNumber(line.key.substr(6), 0, kMostTagBlocks - 1, number) ||
          static_cast<size_t>(number) != tag.blocks.size() ||
          !ParseHex(line.value, block.data(), block.size()))
        return std::nullopt;
      tag.blocks.push_back(block);
    } else if (!line.key.empty() || !line.value.empty()) {
      return std::nullopt;
    }
  }
  if (!hasUid || tag.blocks.empty()) return std::nullopt;
  return tag;
}

// After parsing, the UID stored inside must format back to exactly the file name. A file copied
// under another UID, or named with hex digits of another case, therefore loads as absent.
std::optional<LabTag> LoadLabTag(const std::string& uidText) {
  const std::optional<std::string> text = ReadLabText(LabTagFolder() + uidText);
  if (!text) return std::nullopt;
  std::optional<LabTag> tag = ParseLabTag(*text);
  if (!tag || TagUidText(tag->uid) != uidText) return std::nullopt;
  return tag;
}

// The file name comes from tag.uid, so a save replaces that tag's own file.
bool SaveLabTag(const LabTag& tag, LabWrite mode) {
  return WriteLabFile(LabTagFolder() + TagUidText(tag.uid), FormatLabTag(tag), mode);
}

// An unreadable folder gives an empty list. Names such as "." and ".." fail ParseTagUid and are
// dropped.
std::vector<std::string> LabTagUids() {
  std::vector<std::string> uids;
  DIR* folder = opendir(LabTagFolder().c_str());
  if (folder == nullptr) return uids;
  while (dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (std::optional<LabTagUid> uid = ParseTagUid(name); uid && TagUidText(*uid) == name)
      uids.push_back(name);
  }
  closedir(folder);
  std::sort(uids.begin(), uids.end());
  return uids;
}

}  // namespace vorna::lab
