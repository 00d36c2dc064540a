/*
 * Acts out tag block access on in-memory LabTag copies, changing only the tag passed in. Keeping
 * the change on disk is left to the caller, as ActOnTag does.
 */
#include "lab/devices/tags/tag_field.h"

#include <cstring>

namespace vorna::lab {
namespace {

// The comparison count <= size - first avoids computing first + count. With 28 blocks, first 26
// and count 3, 3 > 2 fails, and a count of 0 always fails.
bool Within(const LabTag& tag, uint32_t first, uint32_t count) {
  return count > 0 && first < tag.blocks.size() && count <= tag.blocks.size() - first;
}

}  // namespace

// Only the selection is dropped; the field's tags stay.
void PowerCycle(LabTagReader& reader) { reader.selected.clear(); }

std::vector<LabTag> TagsInField(const LabTagReader& reader) {
  std::vector<LabTag> tags;
  for (const std::string& uid : reader.tags)
    if (std::optional<LabTag> tag = LoadLabTag(uid)) tags.push_back(std::move(*tag));
  return tags;
}

bool ReadTagBlocks(LabTag& tag, uint32_t first, uint32_t count, uint8_t* out) {
  // The fault is checked before the range, so even an out-of-range read uses up one pending fault.
  if (tag.failReads > 0) {
    --tag.failReads;
    return false;
  }
  if (!Within(tag, first, count)) return false;
  for (uint32_t i = 0; i < count; ++i) std::memcpy(out + 4 * i, tag.blocks[first + i].data(), 4);
  return true;
}

bool WriteTagBlocks(LabTag& tag, uint32_t first, uint32_t count, const uint8_t* data) {
  if (!Within(tag, first, count)) return false;
  for (uint32_t i = 0; i < count; ++i) std::memcpy(tag.blocks[first + i].data(), data + 4 * i, 4);
  return true;
}

}  // namespace vorna::lab
