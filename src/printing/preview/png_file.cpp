#include "printing/preview/png_file.h"

#include <zlib.h>

#include <array>
#include <string_view>

namespace vorna::preview {
namespace {

// 203 dots per inch in the PNG's unit, dots per metre.
constexpr uint32_t kDotsPerMetre = 7992;

// PNG wants the leftmost pixel in the top bit and 1 for white.
constexpr std::array<uint8_t, 256> PngBytes() {
  std::array<uint8_t, 256> table{};
  for (int value = 0; value < 256; ++value) {
    int reversed = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (value & (1 << bit)) reversed |= 0x80 >> bit;
    table[static_cast<size_t>(value)] = static_cast<uint8_t>(~reversed);
  }
  return table;
}
constexpr std::array<uint8_t, 256> kPngByte = PngBytes();

void AppendBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void AppendChunk(std::string& out, std::string_view type, std::string_view data) {
  AppendBigEndian(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.append(type);
  out.append(data);
  const auto* checked = reinterpret_cast<const Bytef*>(out.data() + start);
  AppendBigEndian(out,
                  static_cast<uint32_t>(crc32(0, checked, static_cast<uInt>(out.size() - start))));
}

}  // namespace

std::string EncodeMonochromePng(const uint8_t* rows, int width, int height, int stride) {
  // Each row: filter type 0 (none), then the packed pixels.
  const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
  std::string raw;
  raw.reserve((rowBytes + 1) * height);
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');
    const uint8_t* row = rows + static_cast<size_t>(y) * stride;
    for (size_t i = 0; i < rowBytes; ++i) raw.push_back(static_cast<char>(kPngByte[row[i]]));
  }
  // The fastest level: a receipt is mostly white paper, which packs well anyway.
  std::string compressed(compressBound(static_cast<uLong>(raw.size())), '\0');
  uLongf compressedSize = compressed.size();
  if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                Z_BEST_SPEED) != Z_OK)
    return {};
  compressed.resize(compressedSize);

  std::string header;
  AppendBigEndian(header, static_cast<uint32_t>(width));
  AppendBigEndian(header, static_cast<uint32_t>(height));
  header += std::string_view("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, no interlace
  std::string density;
  AppendBigEndian(density, kDotsPerMetre);
  AppendBigEndian(density, kDotsPerMetre);
  density.push_back('\x01');  // per metre

  std::string png("\x89PNG\r\n\x1a\n", 8);
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "pHYs", density);
  AppendChunk(png, "IDAT", compressed);
  AppendChunk(png, "IEND", "");
  return png;
}

}  // namespace vorna::preview
