/*
 * Turns a picture's dot rows into ESC * 33 bands. The caller sizes the output buffer with
 * RasterBandsSize, and WriteRasterBands fills exactly that many bytes: both use the same band
 * count and per-band length. Each band is the RasterBand24 header, three bytes per column covering
 * 24 rows, and a line feed.
 */
#include "printing/receipt/raster_bands.h"

#include <array>
#include <cstring>
#include <vector>

#include "printing/escpos.h"

namespace vorna {
namespace {

constexpr int kBandRows = 24;

}  // namespace

size_t RasterBandsSize(int width, int height) {
  if (width <= 0 || height < 0) return 0;
  // Height 48 gives 3 bands, the last one blank; height 50 also gives 3.
  const size_t bands = static_cast<size_t>(height / kBandRows) + 1;
  // For width 384, each band is the header plus 1152 column bytes plus 1 LF.
  return bands * (escpos::RasterBand24(width).bytes.size() + 3 * static_cast<size_t>(width) + 1);
}

void WriteRasterBands(const DotRows& dots, char* out) {
  const int width = dots.width;
  // Matches RasterBandsSize returning 0 for these inputs, so nothing is written.
  if (width <= 0 || dots.height < 0) return;
  const size_t stride = static_cast<size_t>(dots.dotStride);
  const uint8_t black = dots.black;
  // Rows below the picture read as white.
  const std::vector<uint8_t> white(static_cast<size_t>(width) * stride,
                                   static_cast<uint8_t>(black ^ 1));
  const auto header = escpos::RasterBand24(width);
  const int bands = dots.height / kBandRows + 1;
  for (int band = 0; band < bands; ++band) {
    std::memcpy(out, header.bytes.data(), header.bytes.size());
    auto* column = reinterpret_cast<uint8_t*>(out + header.bytes.size());
    // Each byte of a column holds eight rows: those eight rows are read side
    // by side, so every byte is written once.
    for (int group = 0; group < 3; ++group) {
      std::array<const uint8_t*, 8> rows;
      for (int j = 0; j < 8; ++j) {
        // Row of bit j in byte group (0 to 2) of this band.
        const int y = band * kBandRows + group * 8 + j;
        rows[j] = y < dots.height ? dots.first + static_cast<ptrdiff_t>(y) * dots.rowStride
                                  : white.data();
      }
      // Column x keeps its three bytes at 3x to 3x + 2, so this group's byte starts at offset
      // group and steps by 3.
      uint8_t* byte = column + group;
      for (size_t x = 0, at = 0; x < static_cast<size_t>(width); ++x, at += stride, byte += 3) {
        *byte = static_cast<uint8_t>((rows[0][at] == black) << 7 | (rows[1][at] == black) << 6 |
                                     (rows[2][at] == black) << 5 | (rows[3][at] == black) << 4 |
                                     (rows[4][at] == black) << 3 | (rows[5][at] == black) << 2 |
                                     (rows[6][at] == black) << 1 | (rows[7][at] == black));
      }
    }
    // Skips past the header and column bytes, then adds the line feed that ends the band.
    out += header.bytes.size() + 3 * static_cast<size_t>(width);
    *out++ = '\n';
  }
}

}  // namespace vorna
