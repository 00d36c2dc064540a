#pragma once
// Simulated ISO 15693 tags: one text file per tag in <lab>/tags/, named by its
// UID in lowercase hex (the page's byte order), holding the DSFID, the blocks
// of 4 bytes and the faults a trainer or a test set on it. Where a tag lies
// belongs to the tag reader's file.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_lab.h"

namespace vorna::lab {

using LabTagUid = std::array<uint8_t, 8>;
using LabTagBlock = std::array<uint8_t, 4>;
inline constexpr int kDefaultTagBlocks = 28;
inline constexpr int kMostTagBlocks = 256;

struct LabTag {
  LabTagUid uid{};
  uint8_t dsfid = 0;
  std::vector<LabTagBlock> blocks;
  // Faults: the next `failReads` read commands fail; the inventory report
  // for the tag cannot be parsed.
  uint32_t failReads = 0;
  bool garbled = false;

  bool operator==(const LabTag&) const = default;
};

// 16 hex digits, any case.
std::optional<LabTagUid> ParseTagUid(const std::string& text);
std::string TagUidText(const LabTagUid& uid);

// As it leaves the factory: DSFID 00, every block zero.
LabTag BlankTag(const LabTagUid& uid, int blocks = kDefaultTagBlocks);

std::string LabTagFolder();  // <lab>/tags/
std::string FormatLabTag(const LabTag& tag);
std::optional<LabTag> ParseLabTag(const std::string& text);
// Absent when the file is missing, damaged or holds another UID.
std::optional<LabTag> LoadLabTag(const std::string& uidText);
bool SaveLabTag(const LabTag& tag, LabWrite mode);
// Every tag file's UID, sorted.
std::vector<std::string> LabTagUids();

}  // namespace vorna::lab
