// The ISO 15693 commands of libhfrdapi.so, answered by the tags in a 750D tag
// reader's field: the inventory gives the tag placed first, the other
// commands address a tag by its UID in the reader's byte order (the reverse
// of the lab's and the page's).
#include <algorithm>
#include <cstring>
#include <string>
#include <variant>

#include "devices/hfrdapi/hfrdapi_ordinals.h"
#include "lab/devices/tags/tag_field.h"
#include "lab/hfrdapi/hf_lab.h"

#define HFRDAPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace vorna::lab {
namespace {

namespace hf = hfrdapi;

constexpr uint8_t kAnswerBytes = 9;  // DSFID and UID
constexpr uint8_t kGarbledAnswerBytes = 4;

// Tags answer only in an ISO 15693 field that is on; a card reader of the
// same model carries none. `nothing` is the answer then.
template <class Command>
int32_t WithTagField(int32_t handle, int32_t nothing, Command command) {
  return WithHfReader(handle, [&](HfReader& any) {
    LabTagReader* reader = std::get_if<LabTagReader>(&any);
    if (reader == nullptr || reader->protocol != kProtocolIso15693 || !reader->fieldOn)
      return nothing;
    return command(*reader);
  });
}

// A command to the tag `address` names; it fails when that tag is not in the field.
template <class Command>
int32_t WithAddressedTag(int32_t handle, const uint8_t* address, Command command) {
  LabTagUid uid{};
  std::reverse_copy(address, address + uid.size(), uid.begin());
  const std::string text = TagUidText(uid);
  return WithTagField(handle, kFailed, [&](LabTagReader& reader) {
    return ActOnTag(reader, text, [&](LabTag& tag) { return command(reader, tag); }) ? kOk
                                                                                     : kFailed;
  });
}

}  // namespace
}  // namespace vorna::lab

using namespace vorna::lab;

HFRDAPI_EXPORT int32_t hfrd_tag_inventory(int32_t handle, uint8_t* answer9, uint8_t* length) {
  if (answer9 == nullptr || length == nullptr) return kBadArgument;
  return WithTagField(handle, hf::kNoTagInRange, [&](LabTagReader& reader) {
    const std::vector<LabTag> tags = TagsInField(reader);
    if (tags.empty()) return hf::kNoTagInRange;
    const LabTag& first = tags.front();
    answer9[0] = first.dsfid;
    std::reverse_copy(first.uid.begin(), first.uid.end(), answer9 + 1);
    // A garbled answer is cut short: it holds no whole UID.
    *length = first.garbled ? kGarbledAnswerBytes : kAnswerBytes;
    return kOk;
  });
}

HFRDAPI_EXPORT int32_t hfrd_tag_select(int32_t handle, const uint8_t* uid8) {
  if (uid8 == nullptr) return kBadArgument;
  return WithAddressedTag(handle, uid8, [](LabTagReader& reader, LabTag& tag) {
    reader.selected = TagUidText(tag.uid);
    return true;
  });
}

HFRDAPI_EXPORT int32_t hfrd_tag_release(int32_t handle, const uint8_t* uid8) {
  if (uid8 == nullptr) return kBadArgument;
  return WithAddressedTag(handle, uid8, [](LabTagReader& reader, LabTag& tag) {
    if (reader.selected != TagUidText(tag.uid)) return false;
    reader.selected.clear();
    return true;
  });
}

HFRDAPI_EXPORT int32_t hfrd_tag_read(int32_t handle, uint8_t mode, const uint8_t* uid8,
                                     uint8_t first, uint8_t count, uint8_t* out, uint8_t* length) {
  if (uid8 == nullptr || out == nullptr || length == nullptr || mode != hf::kAddressed ||
      count == 0 || count > hf::kMostTagBlocksPerRead)
    return kBadArgument;
  return WithAddressedTag(handle, uid8, [&](LabTagReader&, LabTag& tag) {
    if (!ReadTagBlocks(tag, first, count, out)) return false;
    *length = static_cast<uint8_t>(4 * count);
    return true;
  });
}

HFRDAPI_EXPORT int32_t hfrd_tag_write(int32_t handle, uint8_t mode, const uint8_t* uid8,
                                      uint8_t block, const uint8_t* data4) {
  if (uid8 == nullptr || data4 == nullptr || mode != hf::kAddressed) return kBadArgument;
  return WithAddressedTag(handle, uid8, [&](LabTagReader&, LabTag& tag) {
    return WriteTagBlocks(tag, block, 1, data4);
  });
}

HFRDAPI_EXPORT int32_t hfrd_tag_write_dsfid(int32_t handle, uint8_t mode, const uint8_t* uid8,
                                            uint8_t dsfid) {
  if (uid8 == nullptr || mode != hf::kAddressed) return kBadArgument;
  return WithAddressedTag(handle, uid8, [&](LabTagReader&, LabTag& tag) {
    tag.dsfid = dsfid;
    return true;
  });
}

static_assert(HasTableType<hf::Export<hf::kTagInventory>>(hfrd_tag_inventory));
static_assert(HasTableType<hf::Export<hf::kTagSelect>>(hfrd_tag_select));
static_assert(HasTableType<hf::Export<hf::kTagRelease>>(hfrd_tag_release));
static_assert(HasTableType<hf::Export<hf::kTagReadBlocks>>(hfrd_tag_read));
static_assert(HasTableType<hf::Export<hf::kTagWriteBlock>>(hfrd_tag_write));
static_assert(HasTableType<hf::Export<hf::kTagWriteDsfid>>(hfrd_tag_write_dsfid));
