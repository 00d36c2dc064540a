#pragma once
// MIFARE Classic 1K blocks as every simulated or real card path of the lab
// sees them: 64 blocks of 16 bytes, a trailer closing each sector of 4, and
// the standard layout of a value block.
#include <array>
#include <cstdint>
#include <optional>

namespace vorna::lab {

using LabBlock = std::array<uint8_t, 16>;
inline constexpr int kCardBlocks = 64;

constexpr bool IsTrailer(int block) { return block % 4 == 3; }

// The standard value block: value, its inverse, value, then block number,
// inverse, number, inverse. Reading fails when the value copies disagree.
LabBlock ValueBlock(int32_t value, uint8_t block);
std::optional<int32_t> ValueFromBlock(const LabBlock& bytes);

}  // namespace vorna::lab
