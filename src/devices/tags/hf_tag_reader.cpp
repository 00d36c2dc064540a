/*
 * Drives an HF tag reader through a bound library. Each public call first makes sure the library
 * is bound and the device is open, then inventories one tag and selects it through a scoped
 * Selection that releases it. Header and name blocks pass through cipher_. write encodes the
 * record, writes its blocks and then the DSFID. read accepts only tags with our DSFID, skips UIDs
 * the batch has already seen, and passes the outcome to batch.settle.
 */
#include "devices/tags/hf_tag_reader.h"

#include <algorithm>
#include <cstring>

namespace vorna {

namespace hf = hfrdapi;

namespace {

constexpr uint8_t kIso15693 = 0x31;
// DSFID and UID.
constexpr uint8_t kInventoryAnswerBytes = 9;

// The commands take a one-byte block number; higher bits are dropped.
uint8_t BlockByte(uint32_t block) { return static_cast<uint8_t>(block); }

}  // namespace

// The selected tag, released on every path.
class HfTagReader::Selection {
 public:
  Selection(HfTagReader& owner, const TagUid& address) : owner_(owner), address_(address) {
    // Counts as selected only on a zero return; only then is a release sent.
    selected_ = owner.tags_.call<hf::kTagSelect>(owner.device_.handle(), address.data()) == 0;
  }
  ~Selection() {
    if (selected_) owner_.tags_.call<hf::kTagRelease>(owner_.device_.handle(), address_.data());
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  bool selected() const { return selected_; }

 private:
  HfTagReader& owner_;
  const TagUid address_;
  bool selected_ = false;
};

HfTagReader::HfTagReader(hf::HfrdapiLibrary& library)
    : library_(library), device_("750D", kIso15693) {}

bool HfTagReader::bind() { return library_.bind(device_.ordinals(), tags_, cipher_.ordinals()); }

void HfTagReader::start() {
  if (bind()) device_.open();
}

bool HfTagReader::ensure() { return bind() && device_.ensureOpen(); }

// An answer too short to hold a UID is a failed inventory, never a tag.
HfTagReader::Found HfTagReader::inventory() {
  Found found;
  // Zeroed, so a short answer leaves zeros in the DSFID and address.
  uint8_t answer[kInventoryAnswerBytes] = {};
  uint8_t length = 0;
  found.code = tags_.call<hf::kTagInventory>(device_.handle(), answer, &length);
  // A success with fewer than 9 bytes becomes kTagFailed.
  if (found.code == 0 && length < kInventoryAnswerBytes) found.code = kTagFailed;
  found.dsfid = answer[0];
  std::copy_n(answer + 1, found.address.size(), found.address.begin());
  return found;
}

bool HfTagReader::readBlocks(const TagUid& address, uint32_t first, uint32_t count, uint8_t* out) {
  uint8_t buffer[hf::kMostTagBlocksPerRead * kTagBlockBytes] = {};
  uint8_t length = 0;
  // `count` is checked first, so the call never fills more than the buffer holds; the length must
  // then be exactly `count` blocks.
  if (count > hf::kMostTagBlocksPerRead ||
      tags_.call<hf::kTagReadBlocks>(device_.handle(), hf::kAddressed, address.data(),
                                     BlockByte(first), static_cast<uint8_t>(count), buffer,
                                     &length) != 0 ||
      length != count * kTagBlockBytes)
    return false;
  // `out` must have room for `count` blocks.
  std::memcpy(out, buffer, length);
  return true;
}

// The name may take more blocks than one read gives.
bool HfTagReader::readTag(const TagUid& address, TagRecord& record) {
  TagHeaderBytes stored{};
  TagHeader header;
  if (!readBlocks(address, 0, kTagHeaderBlocks, stored.data()) ||
      !cipher_.decryptHeader(stored, header))
    return false;
  // The header gives the name's length, or nothing when it is unusable.
  const std::optional<uint32_t> length = TagDataToRead(header);
  if (!length) return false;
  std::vector<uint8_t> name(*length);
  for (uint32_t at = 0; at < *length;) {
    // Each pass reads the whole blocks that remain, up to the per-read cap; were the cap 4, a
    // 10-block name would be read as 4, 4 and 2 blocks.
    const uint32_t count =
        std::min<uint32_t>((*length - at) / kTagBlockBytes, hf::kMostTagBlocksPerRead);
    // The name's blocks follow directly after the header's.
    if (!readBlocks(address, kTagHeaderBlocks + at / kTagBlockBytes, count, name.data() + at))
      return false;
    at += count * kTagBlockBytes;
  }
  if (!cipher_.decryptName(name, record.name)) return false;
  // Number and price are set only once the name has decrypted.
  record.number = header.number;
  record.price = header.price;
  return true;
}

// One block per command: the header's four, then the name's.
bool HfTagReader::writeTag(const TagUid& address, const EncodedTag& encoded) {
  auto writeBlocks = [&](uint32_t first, const uint8_t* bytes, size_t size) {
    for (uint32_t i = 0; i * kTagBlockBytes < size; ++i)
      if (tags_.call<hf::kTagWriteBlock>(device_.handle(), hf::kAddressed, address.data(),
                                         BlockByte(first + i), bytes + i * kTagBlockBytes) != 0)
        return false;
    return true;
  };
  // The DSFID is written last, so a tag carries our mark only after its data is written; read
  // rejects tags without that mark.
  return writeBlocks(0, encoded.header.data(), encoded.header.size()) &&
         writeBlocks(kTagHeaderBlocks, encoded.name.data(), encoded.name.size()) &&
         tags_.call<hf::kTagWriteDsfid>(device_.handle(), hf::kAddressed, address.data(),
                                        kOurDsfid) == 0;
}

int32_t HfTagReader::write(const TagRecord& record, int32_t& count) {
  if (!ensure()) return kTagNoReader;
  const Found found = inventory();
  // No tag in range counts as success, and `count` stays untouched.
  if (found.code == hf::kNoTagInRange) return kTagOk;
  if (found.code != 0) return kTagFailed;
  const Selection selection(*this, found.address);
  if (!selection.selected()) return kTagFailed;
  const std::optional<EncodedTag> encoded = cipher_.encode(record);
  if (!encoded || !writeTag(found.address, *encoded)) return kTagFailed;
  // Set only once every block and the DSFID have been written.
  count = 1;
  return kTagOk;
}

int32_t HfTagReader::read(TagBatch& batch, std::vector<TagRecord>& out) {
  if (!ensure()) return kTagNoReader;
  const Found found = inventory();
  // Any nonzero inventory code, failure included, returns kTagOk and adds nothing.
  if (found.code != 0) return kTagOk;
  if (found.dsfid != kOurDsfid) return kTagFailed;
  TagRecord record;
  // The record's UID holds the inventory address in reverse byte order.
  std::reverse_copy(found.address.begin(), found.address.end(), record.uid.begin());
  // A tag already seen is neither selected nor read again.
  if (batch.seen(record.uid)) return kTagOk;
  bool read = false;
  {
    // The selection is released at the end of this scope, before settle runs.
    const Selection selection(*this, found.address);
    read = selection.selected() && readTag(found.address, record);
  }
  batch.settle(record, read, out);
  return kTagOk;
}

}  // namespace vorna
