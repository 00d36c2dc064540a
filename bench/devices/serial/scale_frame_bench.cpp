// ParseFrame over a mix of good chunks (records at every offset) and bad ones
// (noise, a record that starts too late, a byte from a line at the wrong speed).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "devices/serial/scale_frame.h"

namespace vorna {
namespace {

std::vector<ScaleChunk> MixedChunks() {
  const std::string record = std::string("\n\r") + " 1234  " + " 1250  " + "  1543";
  std::mt19937 random(7);
  std::vector<ScaleChunk> chunks;
  for (int i = 0; i < 1024; ++i) {
    std::string bytes;
    const size_t offset = random() % (kLastRecordStart + 1);
    switch (i % 4) {
      case 0:
      case 1:  // good: the stream cut anywhere
        bytes = (record + record + record).substr(kScaleRecordSize - offset);
        break;
      case 2:  // noise without LF CR
        bytes = std::string(kScaleChunkSize, '~');
        break;
      default:  // a good record with one byte from a wrong speed
        bytes = (record + record + record).substr(kScaleRecordSize - offset);
        bytes[offset + 5] = '\xB0';
        break;
    }
    ScaleChunk chunk{};
    for (size_t k = 0; k < chunk.size() && k < bytes.size(); ++k)
      chunk[k] = static_cast<uint8_t>(bytes[k]);
    chunks.push_back(chunk);
  }
  return chunks;
}

void BM_ParseFrameMixed(benchmark::State& state) {
  const std::vector<ScaleChunk> chunks = MixedChunks();
  ScaleValues values;
  size_t next = 0, parsed = 0;
  for (auto _ : state) {
    parsed += ParseFrame(chunks[next], values);
    next = (next + 1) % chunks.size();
    benchmark::DoNotOptimize(values);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kScaleChunkSize));
  state.counters["good_share"] = static_cast<double>(parsed) / state.iterations();
}
BENCHMARK(BM_ParseFrameMixed);

}  // namespace
}  // namespace vorna

BENCHMARK_MAIN();
