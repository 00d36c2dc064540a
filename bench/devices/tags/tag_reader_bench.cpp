// TagReader through the built libraries and a lab folder on disk, ten tags
// on an M201: one readTags after clearRecord (every tag read), one writeTags
// (every tag written).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "devices/tags/tag_reader.h"
#include "lab/devices/cards/lab_reader.h"
#include "lab/devices/tags/goods_label.h"
#include "lab/devices/tags/lab_tag.h"
#include "lab/devices/tags/lab_tag_reader.h"
#include "temp_dir.h"

namespace {

using namespace vorna;

// Number of tags placed on the lab reader; both benchmarks check their read or written count
// against it.
constexpr int kTags = 10;
const std::u16string kName = u"有机红富士苹果五斤装";

// A lab with an M201 holding ten goods labels.
struct BenchLab {
  // VORNA_DEVICE_LAB is set first, so the reader and tags below are saved into this object's
  // temporary folder.
  BenchLab() {
    setenv("VORNA_DEVICE_LAB", dir.Path().c_str(), 1);
    lab::LabTagReader reader = lab::NewTagReader("shelf", lab::TagReaderType::kM201);
    reader.attach = lab::TakeAttachNumber();
    for (int i = 0; i < kTags; ++i) {
      // Only the last uid byte varies with i, so the ten tags get distinct uids ending 0 to 9.
      lab::LabTag tag = lab::BlankTag({0xe0, 0x04, 0, 0, 0, 0, 0, static_cast<uint8_t>(i)});
      // Tag i carries number i, price 9.9 and kName.
      lab::WriteGoodsLabel(tag, {i, 9.9, kName});
      lab::SaveLabTag(tag, LabWrite::kDurable);
      reader.tags.push_back(lab::TagUidText(tag.uid));
    }
    lab::SaveLabTagReader(reader, LabWrite::kDurable);
  }
  ~BenchLab() { unsetenv("VORNA_DEVICE_LAB"); }

  test::TempDir dir;
};

// The libraries and reader are built on the first call and shared by both benchmarks. The
// libraries are declared before the reader, so they are destroyed after it.
TagReader& Reader() {
  const std::string folder = std::string(VORNA_PROGRAM_DIR) + "/";
  static rfidlib::RfidLibraries rfid(folder + "librfidlib_reader.so",
                                     folder + "librfidlib_aip_iso15693.so");
  static hfrdapi::HfrdapiLibrary hf(folder + "libhfrdapi.so");
  static TagReader reader(rfid, hf);
  return reader;
}

void BM_ReadTenTags(benchmark::State& state) {
  BenchLab lab;
  TagReader& reader = Reader();
  std::vector<TagRecord> read;
  for (auto _ : state) {
    // read is reused across iterations, and each readTags must leave exactly kTags entries in it.
    reader.clearRecord();
    if (reader.readTags(read) != kTagOk || read.size() != kTags) state.SkipWithError("read failed");
  }
}
BENCHMARK(BM_ReadTenTags)->Unit(benchmark::kMillisecond);

void BM_WriteTenTags(benchmark::State& state) {
  BenchLab lab;
  TagReader& reader = Reader();
  TagRecord record;
  record.number = 8800123;
  record.price = 12.5;
  record.name = kName;
  for (auto _ : state) {
    // count starts at zero each iteration, and writeTags must report every one of the kTags tags
    // as written.
    int32_t count = 0;
    if (reader.writeTags(record, count) != kTagOk || count != kTags)
      state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_WriteTenTags)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
