// From `vorna-lab scale set` to the first poll that shows the new weight: a
// virtual scale on a pseudo-terminal, read by the scale thread in this process
// and polled every millisecond, as the page would poll it.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "devices/serial/electronic_scale.h"
#include "temp_dir.h"

namespace vorna {
namespace {

using Clock = std::chrono::steady_clock;

int Lab(const std::string& args) {
  const int status =
      std::system((std::string(VORNA_PROGRAM_DIR) + "/vorna-lab " + args + " >/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_SetToFirstPoll(benchmark::State& state) {
  constexpr int kChanges = 40;
  test::TempDir lab;
  setenv("VORNA_DEVICE_LAB", (lab / "lab").c_str(), 1);
  std::istringstream started(test::CommandOutput(std::string(VORNA_PROGRAM_DIR) +
                                                 "/vorna-lab scale start bench --weight 1"));
  std::string port;
  started >> port;
  ElectronicScale scale;
  auto pollUntil = [&](const std::string& weight) {
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until) {
      ScaleReport report = scale.Poll(port);
      if (report.state == ScaleState::kReading && report.values.weight == weight) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  if (port.rfind("COM", 0) != 0 || !pollUntil("1.000")) {
    state.SkipWithError("the virtual scale did not start or was not read");
    Lab("scale stop bench");
    return;
  }
  for (auto _ : state) {
    std::vector<double> ms;
    for (int i = 0; i < kChanges; ++i) {
      // Alternating weights, a little apart, so each change starts at a random
      // point of the line's chunk.
      const std::string weight = i % 2 ? "1.000" : "2.000";
      std::this_thread::sleep_for(std::chrono::milliseconds(37));
      const auto begin = Clock::now();
      if (Lab("scale set bench --weight " + weight) != 0 || !pollUntil(weight)) {
        state.SkipWithError("a change did not show");
        break;
      }
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    if (ms.size() != kChanges) break;
    std::sort(ms.begin(), ms.end());
    state.SetIterationTime(ms[ms.size() / 2] / 1000.0);
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
    state.counters["max_ms"] = ms.back();
  }
  Lab("scale stop bench");
  unsetenv("VORNA_DEVICE_LAB");
}
BENCHMARK(BM_SetToFirstPoll)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorna

BENCHMARK_MAIN();
