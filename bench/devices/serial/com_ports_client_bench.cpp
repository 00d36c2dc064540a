// app.getAllComPort() from the page in the real client with four lab ports,
// each call timed by the page. Needs a display (scripts/with-display.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "client_harness.h"
#include "eval_page.h"

namespace vorna {
namespace {

void BM_PageGetAllComPort(benchmark::State& state) {
  if (!getenv("DISPLAY")) {
    state.SkipWithError("needs a display");
    return;
  }
  test::EvalPage page;
  test::ClientHarness client;
  client.WriteDeployment(page.Origin());
  const std::string lab = "VORNA_DEVICE_LAB=" + client.DeviceLab() + " " + client.ProgramDir() +
                          "vorna-lab scale ";
  for (const char* name : {"s1", "s2", "s3", "s4"})
    std::system((lab + "start " + name + " >/dev/null").c_str());
  // 300 calls; the page gives back each call's time in milliseconds, sorted,
  // then the mean over the whole run (the engine's clock is coarse).
  const std::string measure =
      "(function () { var t = [], all = performance.now(); for (var i = 0; i < 300; i++) {"
      " var s = performance.now(); app.getAllComPort(); t.push(performance.now() - s); }"
      " var mean = (performance.now() - all) / 300;"
      " t.sort(function (a, b) { return a - b; }); t.push(mean); return t; })()";
  for (auto _ : state) {
    client.Start();
    const std::string ports = page.Eval("app.getAllComPort()", 60).value_or("");
    const std::string times = page.Eval(measure, 120).value_or("");
    client.Kill();
    std::vector<double> ms;
    std::stringstream items(times.size() > 2 ? times.substr(1, times.size() - 2) : "");
    for (std::string item; std::getline(items, item, ',');) ms.push_back(std::stod(item));
    if (ms.size() != 301 || std::count(ports.begin(), ports.end(), ',') < 3) {
      state.SkipWithError("the page did not report four ports and 300 times");
      break;
    }
    state.counters["mean_ms"] = ms.back();
    ms.pop_back();
    state.SetIterationTime(ms[ms.size() / 2] / 1000.0);
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
    state.counters["ports"] = static_cast<double>(std::count(ports.begin(), ports.end(), ',') + 1);
  }
  for (const char* name : {"s1", "s2", "s3", "s4"})
    std::system((lab + "stop " + name + " >/dev/null").c_str());
}
BENCHMARK(BM_PageGetAllComPort)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorna

BENCHMARK_MAIN();
