// CardReader through libhfrdapi-pcsc.so, a private pcscd and a lab card on
// its virtual reader: one readCard (seven fields, about 45 commands to the
// card) per call. Needs root, like the tests that start pcscd.
#include <benchmark/benchmark.h>

#include <string>

#include "config/paths.h"
#include "devices/cards/card_key_store.h"
#include "devices/cards/card_reader.h"
#include "devices/hfrdapi/hfrdapi_library.h"
#include "lab/devices/cards/lab_card.h"
#include "lab/devices/cards/lab_reader.h"
#include "lab/devices/cards/provisioning.h"
#include "pcscd_sandbox.h"

namespace {

using namespace vorna;

// Both read once per process: set before anything asks.
const test::TempUserDataHome kDataHome;
const std::string kSocket = test::PcscdSandbox::SocketPath();
const CardKey kKey = CardKeyFromText(u"FFFFFF");

void BM_ReadCardOnPcsc(benchmark::State& state) {
  if (std::string reason = test::PcscdSandbox::SkipReason(); !reason.empty()) {
    state.SkipWithError(reason.c_str());
    return;
  }
  test::TempDir lab;
  setenv("VORNA_DEVICE_LAB", lab.Path().c_str(), 1);
  lab::LabReader provisioned;
  lab::ProvisionReader(provisioned, kKey, {});
  KeyStoreBytes store{};
  std::copy(provisioned.keyStore.begin(), provisioned.keyStore.end(), store.begin());
  std::string problem;
  lab::SaveLabCard(lab::BlankCard({0x0a, 0x1b, 0x2c, 0x3d}), LabWrite::kDurable);
  test::PcscdSandbox pcscd;
  if (!WriteCardKeyStore(CardKeyStorePath(), store, problem) || !pcscd.Start() ||
      pcscd.RunInside(std::string(VORNA_PROGRAM_DIR) + "/vorna-lab card place 0a1b2c3d --pcsc") !=
          0 ||
      !pcscd.WaitForCard(test::PcscdSandbox::kFirstReader, true)) {
    state.SkipWithError("no card on the virtual reader");
    return;
  }
  hfrdapi::HfrdapiLibrary library(std::string(VORNA_PROGRAM_DIR) + "/libhfrdapi-pcsc.so");
  CardReader reader(library);
  CardRecord issued;
  issued.uid = u"0a1b2c3d";
  issued.set(kCardName, u"王小明");
  if (reader.createCard(issued, kKey) != kCardOk) state.SkipWithError("issue failed");
  for (auto _ : state) {
    CardRecord record;
    record.uid = u"0a1b2c3d";
    if (reader.readCard(record, kKey) != kCardOk) state.SkipWithError("read failed");
  }
  // The card's process ends with pcscd; the lab goes after it.
  pcscd.Stop();
  unsetenv("VORNA_DEVICE_LAB");
}
BENCHMARK(BM_ReadCardOnPcsc)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
