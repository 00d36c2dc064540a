#pragma once
// The scale's records: the scale sends them back to back; each read takes a
// 44-byte chunk, which holds at least one whole 22-byte record wherever the
// stream happened to be cut. No I/O here.
//
// A record, from its LF CR:
//   0  LF CR     2  weight whole part (2)   4  weight decimals (3)   7  two spaces
//   9  price whole part (3)   12  price decimals (2)   14  two spaces
//   16 total whole part (4)   20  total decimals (2)
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vorna {

inline constexpr size_t kScaleChunkSize = 44;
inline constexpr size_t kScaleRecordSize = 22;
// The record must start early enough to lie wholly in the chunk.
inline constexpr size_t kLastRecordStart = kScaleChunkSize - kScaleRecordSize;

using ScaleChunk = std::array<uint8_t, kScaleChunkSize>;

// Texts as the scale sent them: whole part without its spaces, ".", decimals.
struct ScaleValues {
  std::string weight, price, total;
  bool operator==(const ScaleValues&) const = default;
};

// Decodes the first record of the chunk into `values`; false (and `values`
// untouched) without an LF CR at offset 0 to 22, without the four required
// spaces, or with a value byte that is not printable ASCII.
bool ParseFrame(std::span<const uint8_t, kScaleChunkSize> chunk, ScaleValues& values);

}  // namespace vorna
