/*
 * Converts between records and the tag's byte layout. The header fields are written and read byte
 * by byte in little-endian order, independent of host order. The name is packed as UTF-16LE into
 * whole cipher blocks, capped at 48 units.
 */
#include "devices/tags/tag_layout.h"

#include <algorithm>
#include <cstring>

namespace vorna {
namespace {

void PutLittleEndian(uint64_t value, int bytes, uint8_t* out) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t LittleEndian(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

}  // namespace

uint32_t TagDataLength(size_t units) {
  // For example, 5 units give 10 bytes, rounded up to 16. A 60-unit name is capped at 48 units,
  // which gives 96.
  const size_t bytes = 2 * std::min(units, kMaxTagNameUnits);
  return static_cast<uint32_t>((bytes + kTagCipherBlock - 1) / kTagCipherBlock * kTagCipherBlock);
}

TagHeaderBytes EncodeTagHeader(const TagHeader& header) {
  TagHeaderBytes bytes{};
  uint64_t priceBits = 0;
  // The double's bit pattern is copied into an integer, so it is stored exactly as it is held in
  // memory.
  std::memcpy(&priceBits, &header.price, sizeof priceBits);
  PutLittleEndian(header.length, 4, bytes.data());
  PutLittleEndian(static_cast<uint32_t>(header.number), 4, bytes.data() + 4);
  PutLittleEndian(priceBits, 8, bytes.data() + 8);
  return bytes;
}

TagHeader DecodeTagHeader(const TagHeaderBytes& bytes) {
  TagHeader header;
  header.length = static_cast<uint32_t>(LittleEndian(bytes.data(), 4));
  // Going through uint32_t first keeps a negative number's bits.
  header.number = static_cast<int32_t>(static_cast<uint32_t>(LittleEndian(bytes.data() + 4, 4)));
  const uint64_t priceBits = LittleEndian(bytes.data() + 8, 8);
  std::memcpy(&header.price, &priceBits, sizeof header.price);
  return header;
}

std::optional<uint32_t> TagDataToRead(const TagHeader& header) {
  const uint32_t length = std::min(header.length, kMaxTagDataBytes);
  // A header length of 200 is cut to 96 and accepted. A length of 20 is not whole 8-byte blocks
  // and yields nullopt.
  if (length % kTagCipherBlock != 0) return std::nullopt;
  return length;
}

std::vector<uint8_t> EncodeTagName(const std::u16string& name) {
  std::vector<uint8_t> bytes(TagDataLength(name.size()), 0);
  // The bound on the buffer drops the units of a name longer than 48.
  for (size_t i = 0; i < name.size() && 2 * i + 1 < bytes.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(name[i] & 0xff);
    bytes[2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
  }
  return bytes;
}

std::u16string DecodeTagName(const uint8_t* bytes, size_t size) {
  std::u16string name;
  for (size_t at = 0; at + 1 < size; at += 2) {
    const char16_t unit = static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8);
    // The zero padding ends the name here, and so does any zero unit inside it.
    if (unit == 0) break;
    name.push_back(unit);
  }
  return name;
}

}  // namespace vorna
