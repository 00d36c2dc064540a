/*
 * Converts simulated cards between LabCard and their text files, and lists the card files in the
 * lab. Parsing is strict: the file must give a valid UID and each of the 64 blocks exactly once.
 * Loading also requires that the file's UID, written canonically, matches the file name, and
 * listing keeps only names already in that canonical form.
 */
#include "lab/devices/cards/lab_card.h"

#include <dirent.h>

#include <algorithm>

#include "lab/devices/cards/lab_text.h"

namespace vorna::lab {
namespace {

constexpr uint8_t kSak = 0x08;
// The maker's bytes after the UID, SAK and ATQA in block 0.
constexpr uint8_t kMakerBytes[8] = {0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69};
constexpr LabBlock kTransportTrailer = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x07,
                                        0x80, 0x69, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

}  // namespace

std::optional<std::vector<uint8_t>> ParseCardUid(const std::string& text) {
  if (text.size() != 8 && text.size() != 14) return std::nullopt;
  // 8 hex digits give a 4-byte UID and 14 give 7 bytes.
  std::vector<uint8_t> uid(text.size() / 2);
  if (!ParseHex(text, uid.data(), uid.size())) return std::nullopt;
  return uid;
}

std::string CardUidText(const std::vector<uint8_t>& uid) { return HexText(uid.data(), uid.size()); }

uint8_t UidCheckByte(const std::vector<uint8_t>& uid) {
  uint8_t check = 0;
  // Only the first four bytes count; for example, 01 02 04 08 gives 0f.
  for (size_t i = 0; i < 4 && i < uid.size(); ++i) check ^= uid[i];
  return check;
}

LabCard BlankCard(const std::vector<uint8_t>& uid) {
  LabCard card;
  card.uid = uid;
  std::vector<uint8_t> first(uid);
  // For a 4-byte UID, block 0 is the UID, check byte, SAK, two ATQA bytes and eight maker bytes,
  // 16 bytes in all.
  if (uid.size() == 4) {
    first.push_back(UidCheckByte(uid));
    first.insert(first.end(), {kSak, 0x04, 0x00});
  } else {
    // A 7-byte UID has no check byte and a different ATQA, so with the maker bytes the row comes
    // to 18 bytes.
    first.insert(first.end(), {kSak, 0x44, 0x00});
  }
  first.insert(first.end(), std::begin(kMakerBytes), std::end(kMakerBytes));
  // Only the first 16 bytes go into block 0, so a 7-byte UID drops the last two maker bytes.
  std::copy_n(first.begin(), card.blocks[0].size(), card.blocks[0].begin());
  // Covers blocks 3, 7 and so on up to 63, which makes 16 trailers.
  for (int block = 3; block < kCardBlocks; block += 4) card.blocks[block] = kTransportTrailer;
  return card;
}

std::string LabCardFolder() { return DeviceLabFolder() + "cards/"; }

std::string FormatLabCard(const LabCard& card) {
  std::string text = "uid: " + CardUidText(card.uid) + "\n";
  for (int block = 0; block < kCardBlocks; ++block)
    text += "block " + std::to_string(block) + ": " + HexText(card.blocks[block].data(), 16) + "\n";
  return text;
}

std::optional<LabCard> ParseLabCard(const std::string& text) {
  LabCard card;
  std::optional<std::vector<uint8_t>> uid;
  std::array<bool, kCardBlocks> seen{};
  for (const LabLine& line : SplitLabLines(text)) {
    if (line.key == "uid") {
      uid = ParseCardUid(std::string(line.value));
      if (!uid) return std::nullopt;
      continue;
    }
    long long block = 0;
    // Any key other than uid and "block N" with N in 0 to 63 fails the whole file. A repeated
    // block, or a value that is not 16 bytes of hex, fails it too.
    if (line.key.substr(0, 6) != "block " ||
        !ParseNumber(line.key.substr(6), 0, kCardBlocks - 1, block) ||
        !ParseHex(line.value, card.blocks[block].data(), 16) || seen[block])
      return std::nullopt;
    seen[block] = true;
  }
  // All 64 blocks must have been seen.
  if (!uid || std::count(seen.begin(), seen.end(), true) != kCardBlocks) return std::nullopt;
  card.uid = *uid;
  return card;
}

std::optional<LabCard> LoadLabCard(const std::string& uidText) {
  const std::optional<std::string> text = ReadLabText(LabCardFolder() + uidText);
  if (!text) return std::nullopt;
  std::optional<LabCard> card = ParseLabCard(*text);
  // Compares canonical text, so a file holding another UID, or one named in another case, is
  // refused.
  if (!card || CardUidText(card->uid) != uidText) return std::nullopt;
  return card;
}

bool SaveLabCard(const LabCard& card, LabWrite mode) {
  return WriteLabFile(LabCardFolder() + CardUidText(card.uid), FormatLabCard(card), mode);
}

std::vector<std::string> LabCardUids() {
  std::vector<std::string> uids;
  DIR* folder = opendir(LabCardFolder().c_str());
  if (folder == nullptr) return uids;
  while (dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    // Keeps only names that survive a parse and reformat unchanged, which skips ".", "..", write
    // siblings and names in another case.
    if (ParseCardUid(name) && CardUidText(*ParseCardUid(name)) == name) uids.push_back(name);
  }
  closedir(folder);
  std::sort(uids.begin(), uids.end());
  return uids;
}

}  // namespace vorna::lab
