/*
 * Writes and reads a goods label on a LabTag: a header with the data length, number and price,
 * followed by the encoded name, both encrypted under TagKey and stored from block 0.
 * WriteGoodsLabel sets the DSFID to kOurDsfid only after the blocks are written, and
 * ReadGoodsLabel requires it before it decrypts anything.
 */
#include "lab/devices/tags/goods_label.h"

#include <vector>

#include "devices/cards/card_keys.h"
#include "devices/tags/tag_layout.h"
#include "lab/devices/cards/block_cipher.h"
#include "lab/devices/tags/tag_field.h"

namespace vorna::lab {

int LabelBlocks(size_t units) {
  return static_cast<int>(kTagHeaderBlocks + TagDataLength(units) / kTagBlockBytes);
}

bool WriteGoodsLabel(LabTag& tag, const GoodsLabel& label) {
  // Checked before anything is written, so a refused label leaves the tag as it was.
  if (label.name.size() > kMaxTagNameUnits ||
      tag.blocks.size() < static_cast<size_t>(LabelBlocks(label.name.size())))
    return false;
  const CipherKey key = TagKey();
  const TagHeaderBytes header =
      EncodeTagHeader({TagDataLength(label.name.size()), label.number, label.price});
  std::vector<uint8_t> bytes(header.size());
  // Header and name are encrypted separately, each from its own start, into one buffer that is
  // then written as whole blocks.
  EncryptBlocks(key.data(), header.data(), bytes.data(), header.size());
  const std::vector<uint8_t> name = EncodeTagName(label.name);
  bytes.resize(header.size() + name.size());
  EncryptBlocks(key.data(), name.data(), bytes.data() + header.size(), name.size());
  // When the blocks cannot be written the DSFID is left as it was.
  if (!WriteTagBlocks(tag, 0, static_cast<uint32_t>(bytes.size() / kTagBlockBytes), bytes.data()))
    return false;
  tag.dsfid = kOurDsfid;
  return true;
}

std::optional<GoodsLabel> ReadGoodsLabel(const LabTag& tag) {
  // A tag without this DSFID or shorter than the header holds no label.
  if (tag.dsfid != kOurDsfid || tag.blocks.size() < kTagHeaderBlocks) return std::nullopt;
  const CipherKey key = TagKey();
  TagHeaderBytes header{};
  for (uint32_t block = 0; block < kTagHeaderBlocks; ++block)
    std::copy(tag.blocks[block].begin(), tag.blocks[block].end(),
              header.begin() + block * kTagBlockBytes);
  DecryptBlocks(key.data(), header.data(), header.data(), header.size());
  const TagHeader decoded = DecodeTagHeader(header);
  // TagDataToRead decides from the decoded header whether its length is acceptable; the tag must
  // also hold that many data blocks after the header.
  const std::optional<uint32_t> length = TagDataToRead(decoded);
  if (!length || tag.blocks.size() < kTagHeaderBlocks + *length / kTagBlockBytes)
    return std::nullopt;
  std::vector<uint8_t> name;
  for (uint32_t block = 0; block < *length / kTagBlockBytes; ++block)
    name.insert(name.end(), tag.blocks[kTagHeaderBlocks + block].begin(),
                tag.blocks[kTagHeaderBlocks + block].end());
  // Decrypted in place; DecodeTagName then turns the bytes into the UTF-16 name.
  DecryptBlocks(key.data(), name.data(), name.data(), name.size());
  return GoodsLabel{decoded.number, decoded.price, DecodeTagName(name.data(), name.size())};
}

}  // namespace vorna::lab
