#pragma once
// Pictures for the printer as ESC * 33 bands: 24 rows at a time, three bytes
// per column with the top row in the high bit.
#include <cstddef>
#include <cstdint>

namespace vorna {

// A picture's dots, read straight from its rows (a decoded BMP, or a
// dithered picture's own pixels): a dot is black when the byte at its place
// equals `black`.
struct DotRows {
  const uint8_t* first = nullptr;  // first byte of the top row
  int width = 0;
  int height = 0;
  ptrdiff_t rowStride = 0;  // bytes from one row to the next
  int dotStride = 1;        // bytes from one dot to the next
  uint8_t black = 1;
};

// Bytes of all bands: trunc(height / 24) + 1 of them (a height that is a
// multiple of 24 ends in a blank band, which receipt layouts in use leave
// room for), each ESC * 33 nL nH, 3 bytes per column and LF.
size_t RasterBandsSize(int width, int height);

// Writes all bands, RasterBandsSize bytes, at `out`.
void WriteRasterBands(const DotRows& dots, char* out);

}  // namespace vorna
