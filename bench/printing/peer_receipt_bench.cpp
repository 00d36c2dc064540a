// The receipt and the picture that the peers' encoders are timed on
// (bench-anchors beside the checkout), so bench/compare.sh can print ratios
// measured in one run: the 30-row Chinese receipt on 80 mm, and a 384 x 384
// picture dithered and packed into raster bands.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/text_encoding.h"
#include "printing/receipt/raster_bands.h"
#include "printing/receipt/receipt.h"
#include "printing/receipt_image.h"

namespace {

std::string AnchorFolder() {
  const char* folder = std::getenv("VORNA_BENCH_ANCHORS");
  return folder && *folder ? folder : VORNA_BENCH_ANCHORS;
}

void BM_SharedReceipt30Zh80mm(benchmark::State& state) {
  const std::string path = AnchorFolder() + "/receipt-30-zh.txt";
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in || text.str().empty()) {
    state.SkipWithError(("cannot read " + path + " (set VORNA_BENCH_ANCHORS)").c_str());
    return;
  }
  vorna::SetPrinterCodePage(vorna::kCodePageGbk);
  const std::u16string receipt = vorna::Utf8ToUtf16(text.str());
  vorna::ReceiptRenderOptions options;
  options.paperWidth = 80;
  options.log = [](const std::u16string&) {};
  size_t bytes = 0;
  for (auto _ : state) {
    vorna::RenderedReceipt rendered = vorna::RenderReceipt(receipt, options);
    bytes = rendered.bytes.size();
    benchmark::DoNotOptimize(rendered.bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The peers' test picture: RGBA, diagonal gradients in three channels.
std::vector<uint8_t> PeerPicture(int width, int height) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  // Stored as a clamped byte array does: rounded to nearest, ties to even.
  auto byte = [](double v) {
    return static_cast<uint8_t>(std::nearbyint(std::clamp(v, 0.0, 255.0)));
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t i = (static_cast<size_t>(y) * width + x) * 4;
      const double v = (x * 255.0 / width + y * 255.0 / height) / 2;
      rgba[i] = byte(v);
      rgba[i + 1] = byte(std::fmod(v * 7, 256));
      rgba[i + 2] = byte(255 - v);
      rgba[i + 3] = 255;
    }
  return rgba;
}

// Dithered in place, then packed into the bands the printer receives; the
// copy of the source picture each round is part of the cost, as in the peers'.
void BM_DitherAndRaster384(benchmark::State& state) {
  constexpr int kSide = 384;
  const std::vector<uint8_t> picture = PeerPicture(kSide, kSide);
  std::vector<uint8_t> pixels(picture.size());
  std::string bands;
  for (auto _ : state) {
    pixels = picture;
    vorna::DitherToBlackWhite(pixels.data(), kSide, kSide, kSide * 4, 4);
    bands.resize(vorna::RasterBandsSize(kSide, kSide));
    vorna::WriteRasterBands({pixels.data(), kSide, kSide, kSide * 4, 4, 0}, bands.data());
    benchmark::DoNotOptimize(bands.data());
  }
  state.counters["bytes"] = static_cast<double>(bands.size());
}

BENCHMARK(BM_SharedReceipt30Zh80mm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DitherAndRaster384)->Unit(benchmark::kMillisecond);

}  // namespace
