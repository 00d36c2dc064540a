#pragma once
// How a goods tag holds its item. Blocks 0-3: a 16-byte header {L, number,
// price}, little-endian; blocks 4 to 3 + L/4: the name as UTF-16LE,
// zero-padded to L bytes. Header and name are each encrypted with the tag key
// as one piece, and the DSFID 0x88 marks a tag written by us. Decoding takes
// bytes read from a tag, which may be foreign or damaged.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorna {

inline constexpr uint8_t kOurDsfid = 0x88;
inline constexpr size_t kMaxTagNameUnits = 48;
inline constexpr uint32_t kMaxTagDataBytes = 96;
inline constexpr uint32_t kTagBlockBytes = 4;
inline constexpr uint32_t kTagHeaderBlocks = 4;
inline constexpr uint32_t kTagHeaderBytes = kTagHeaderBlocks * kTagBlockBytes;
// The cipher works on whole blocks of this many bytes.
inline constexpr uint32_t kTagCipherBlock = 8;

using TagHeaderBytes = std::array<uint8_t, kTagHeaderBytes>;

struct TagHeader {
  uint32_t length = 0;  // L, the name's bytes on the tag
  int32_t number = 0;
  double price = 0;
};

// L for a name of `units` UTF-16 units: twice that, rounded up to whole
// cipher blocks (0, 8, 16 ... 96 for up to 48 units).
uint32_t TagDataLength(size_t units);

TagHeaderBytes EncodeTagHeader(const TagHeader& header);
TagHeader DecodeTagHeader(const TagHeaderBytes& bytes);

// The name bytes to read after this header: its length, taken as at most
// kMaxTagDataBytes. Nullopt when that is not whole cipher blocks: decrypting
// it would take bytes that were never read.
std::optional<uint32_t> TagDataToRead(const TagHeader& header);

// The name as stored: UTF-16LE, zero-padded to TagDataLength(name.size()).
std::vector<uint8_t> EncodeTagName(const std::u16string& name);
// A stored name from its decrypted bytes: the UTF-16LE units up to the first
// zero one (an odd last byte is no unit).
std::u16string DecodeTagName(const uint8_t* bytes, size_t size);

}  // namespace vorna
