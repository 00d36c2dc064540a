#pragma once
// The printer's characters as dot masks: single-byte characters in a 12 x 24
// cell, GBK double-byte characters in a 24 x 24 cell, each drawn once with
// Pango from a CJK font and kept for the life of the process.
#include <array>
#include <cstdint>

namespace vorna::preview {

inline constexpr int kCellRows = 24;
inline constexpr int kNarrowCell = 12;
inline constexpr int kWideCell = 24;

struct Glyph {
  int width = kNarrowCell;                 // dots: 12 or 24
  std::array<uint32_t, kCellRows> rows{};  // bit x is dot x from the left
};

// 0x20-0x7E as ASCII; other bytes as the printer's default code table
// (PC437), which it uses outside Chinese mode.
const Glyph& SingleByteGlyph(uint8_t byte);
// A lead byte 0x81-0xFE with a trail byte 0x40-0xFE (not 0x7F). A pair GBK
// does not map is drawn as an empty box.
const Glyph& GbkGlyph(uint8_t lead, uint8_t trail);

}  // namespace vorna::preview
