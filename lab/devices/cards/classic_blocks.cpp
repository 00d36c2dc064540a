/*
 * Packs a 32-bit value into a 16-byte value block and reads it back. For value 1 and block 5 the
 * bytes are 01 00 00 00, fe ff ff ff, 01 00 00 00, 05 fa 05 fa. ValueFromBlock checks only the
 * three value copies, not the block-number bytes.
 */
#include "lab/devices/cards/classic_blocks.h"

namespace vorna::lab {
namespace {

uint32_t LittleEndian(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void PutLittleEndian(uint32_t value, uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

LabBlock ValueBlock(int32_t value, uint8_t block) {
  LabBlock bytes{};
  const uint32_t bits = static_cast<uint32_t>(value);
  PutLittleEndian(bits, bytes.data());
  PutLittleEndian(~bits, bytes.data() + 4);
  PutLittleEndian(bits, bytes.data() + 8);
  const uint8_t inverse = static_cast<uint8_t>(~block);
  bytes[12] = block;
  bytes[13] = inverse;
  bytes[14] = block;
  bytes[15] = inverse;
  return bytes;
}

std::optional<int32_t> ValueFromBlock(const LabBlock& bytes) {
  const uint32_t value = LittleEndian(bytes.data());
  if (LittleEndian(bytes.data() + 4) != ~value || LittleEndian(bytes.data() + 8) != value)
    return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace vorna::lab
