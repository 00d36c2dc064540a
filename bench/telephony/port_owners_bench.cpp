// The /proc lookup of a UDP port's owners, with the port held, over every
// process on this machine (counted in "processes").
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <cctype>

#include "platform/port_owners.h"
#include "udp_ports.h"

namespace vorna {
namespace {

int ProcessCount() {
  int count = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (dirent* entry = readdir(proc)) count += std::isdigit(entry->d_name[0]) ? 1 : 0;
  closedir(proc);
  return count;
}

void BM_UdpPortOwners(benchmark::State& state) {
  const uint16_t port = test::FreeUdpPort();
  test::PortHolder holder("tillmate", port, {});
  if (!holder.Holding()) {
    state.SkipWithError("the port could not be held");
    return;
  }
  for (auto _ : state) {
    std::vector<std::string> names = UdpPortOwnerNames(port);
    if (names.size() != 1) state.SkipWithError("the holder was not found");
    benchmark::DoNotOptimize(names);
  }
  state.counters["processes"] = ProcessCount();
}
BENCHMARK(BM_UdpPortOwners)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorna

BENCHMARK_MAIN();
