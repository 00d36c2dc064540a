#pragma once
// Black-and-white PNG files: 1 bit per pixel, grey, with the printer's 203
// dpi recorded, so a picture keeps one dot per pixel and stays small.
#include <cstdint>
#include <string>

namespace vorna::preview {

// Rows of `stride` bytes, bit x % 8 of byte x / 8 being pixel x, 1 = black.
// Empty when compression fails.
std::string EncodeMonochromePng(const uint8_t* rows, int width, int height, int stride);

}  // namespace vorna::preview
