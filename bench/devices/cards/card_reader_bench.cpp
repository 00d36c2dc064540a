// CardReader through the built libhfrdapi.so and a lab folder on disk: one
// readCard (seven fields) and one createCard (a blank card issued), per call.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "devices/cards/card_reader.h"
#include "devices/hfrdapi/hfrdapi_library.h"
#include "lab/devices/cards/lab_card.h"
#include "lab/devices/cards/lab_reader.h"
#include "lab/devices/cards/provisioning.h"
#include "temp_dir.h"

namespace {

using namespace vorna;

// The reader is provisioned with this key, and every createCard and readCard below passes it.
const CardKey kKey = CardKeyFromText(u"FFFFFF");

// A lab with one provisioned reader and nothing in its field.
struct BenchLab {
  // Points VORNA_DEVICE_LAB at this object's temporary folder before the reader is provisioned and
  // saved.
  BenchLab() {
    setenv("VORNA_DEVICE_LAB", dir.Path().c_str(), 1);
    lab::LabReader reader;
    reader.name = "till";
    reader.cardKey = "FFFFFF";
    lab::ProvisionReader(reader, kKey, {});
    reader.attach = lab::TakeAttachNumber();
    lab::SaveLabReader(reader, LabWrite::kDurable);
  }
  // Only the variable is cleared here; dir is destroyed after this body runs.
  ~BenchLab() { unsetenv("VORNA_DEVICE_LAB"); }

  // A new blank card, alone in the field.
  std::u16string PlaceBlankCard() {
    char text[9];
    // Each call gives a new eight-hex-digit uid: the first is "00000001", the second "00000002".
    // The nine bytes hold the digits plus the terminator.
    snprintf(text, sizeof text, "%08x", ++cards);
    lab::SaveLabCard(lab::BlankCard(*lab::ParseCardUid(text)), LabWrite::kDurable);
    lab::LabReader reader = *lab::LoadLabReader("till");
    // Assignment replaces the field list rather than appending, so the card from the previous call
    // leaves the field.
    reader.field = {lab::FieldCard{text}};
    lab::SaveLabReader(reader, LabWrite::kDurable);
    // The ASCII hex digits are widened one by one into the UTF-16 uid that CardRecord takes.
    return std::u16string(text, text + 8);
  }

  test::TempDir dir;
  unsigned cards = 0;
};

// As a function-local static, the library is loaded once per process and shared by both
// benchmarks.
hfrdapi::HfrdapiLibrary& Library() {
  static hfrdapi::HfrdapiLibrary library(std::string(VORNA_PROGRAM_DIR) + "/libhfrdapi.so");
  return library;
}

CardRecord FullRecord(const std::u16string& uid) {
  CardRecord record;
  record.uid = uid;
  const char16_t* texts[] = {u"8800123456789012",
                             u"王小明",
                             u"13800138000",
                             u"10",
                             u"12345",
                             u"九五折",
                             u"一二三四五六七八九十一二三四五六"};
  // texts is indexed by field, so it must hold at least kCardFieldCount entries.
  for (int field = 0; field < kCardFieldCount; ++field) record.set(field, texts[field]);
  return record;
}

void BM_ReadCard(benchmark::State& state) {
  BenchLab lab;
  CardReader reader(Library());
  const std::u16string uid = lab.PlaceBlankCard();
  // The card is issued once before the timed loop, so only readCard is measured.
  if (reader.createCard(FullRecord(uid), kKey) != kCardOk) state.SkipWithError("issue failed");
  for (auto _ : state) {
    CardRecord record;
    record.uid = uid;
    if (reader.readCard(record, kKey) != kCardOk) state.SkipWithError("read failed");
  }
}
BENCHMARK(BM_ReadCard)->Unit(benchmark::kMillisecond);

void BM_CreateCard(benchmark::State& state) {
  BenchLab lab;
  CardReader reader(Library());
  for (auto _ : state) {
    // Placing the next blank card is kept out of the timing, so each timed createCard issues a
    // fresh card.
    state.PauseTiming();
    const CardRecord record = FullRecord(lab.PlaceBlankCard());
    state.ResumeTiming();
    if (reader.createCard(record, kKey) != kCardOk) state.SkipWithError("issue failed");
  }
}
BENCHMARK(BM_CreateCard)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
