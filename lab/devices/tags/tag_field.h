#pragma once
// What ISO 15693 tags in a tag reader's field answer: their DSFID and UID to
// an inventory, block reads and writes within their blocks, a new DSFID.
// The faults set on a tag act here: a pending read fault fails the next read
// command and is used up by it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lab/devices/tags/lab_tag.h"
#include "lab/devices/tags/lab_tag_reader.h"

namespace vorna::lab {

// The HF reader's protocol letter for ISO 15693 tags.
inline constexpr uint8_t kProtocolIso15693 = 0x31;

// The field was switched or the protocol changed: no tag stays selected.
void PowerCycle(LabTagReader& reader);

// The tags in the field that can be loaded, in placement order.
std::vector<LabTag> TagsInField(const LabTagReader& reader);

// `count` blocks from `first` into `out` (4 × count bytes). Fails past the
// last block and for a pending read fault.
bool ReadTagBlocks(LabTag& tag, uint32_t first, uint32_t count, uint8_t* out);
// All of them or, failing, none: past the last block nothing is written.
bool WriteTagBlocks(LabTag& tag, uint32_t first, uint32_t count, const uint8_t* data);

// Runs `command(tag)` on tag `uid` when it lies in the reader's field, and
// keeps what the command changed in the tag (also when it failed: a used
// read fault). The caller holds the lab lock.
template <class Command>
bool ActOnTag(const LabTagReader& reader, const std::string& uid, Command command) {
  if (!reader.has(uid)) return false;
  std::optional<LabTag> tag = LoadLabTag(uid);
  if (!tag) return false;
  const LabTag before = *tag;
  const bool done = command(*tag);
  if (*tag != before && !SaveLabTag(*tag, LabWrite::kWorkingState)) return false;
  return done;
}

}  // namespace vorna::lab
