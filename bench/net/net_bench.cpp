// Channel list decoding (64 names x 64 addresses), the root helper's rewrite
// of a 2,000-line hosts file, and the wall time of a check of 16 names whose
// resolved addresses are silent, with 4 answering candidates each. The check
// needs root: the program then moves into namespaces of its own first.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "channel_list_encoding.h"
#include "net/channel_list.h"
#include "net/domain_check.h"
#include "net_sandbox.h"
#include "platform/root_helper/host_rules.h"
#include "platform/root_helper/hosts_file.h"
#include "temp_dir.h"

namespace {

using namespace vorna;

std::string Octet(int n) { return std::to_string(n); }

void BM_DecodeChannelList64x64(benchmark::State& state) {
  std::string list = "[";
  for (int d = 0; d < 64; ++d)
    for (int a = 0; a < 64; ++a)
      list += R"({"domain":"shop-)" + Octet(d) + R"(.example","ip":"10.)" + Octet(d) + ".0." +
              Octet(a + 1) + "\"},";
  list.back() = ']';
  const std::string body = test::ChannelListBody(list);
  for (auto _ : state) {
    ChannelList decoded = DecodeChannelList(body, [](const std::string&) {});
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeChannelList64x64)->Unit(benchmark::kMillisecond);

std::string HostsOf2000Lines() {
  std::string hosts;
  for (int i = 0; i < 2000; ++i)
    hosts += "10." + Octet(i / 250) + "." + Octet(i % 250) + ".1 host-" + Octet(i) +
             ".example alias-" + Octet(i) + (i % 10 == 0 ? " # note\n" : "\n");
  return hosts;
}

std::vector<HostPin> SixteenPins() {
  std::vector<HostPin> pins;
  for (int i = 0; i < 16; ++i)
    pins.push_back({"10.200.0." + Octet(i + 1), "host-" + Octet(i * 100) + ".example"});
  return pins;
}

// The rules alone: pin 16 names in the file, then take them out again.
void BM_HostsRules2000Lines(benchmark::State& state) {
  const std::string hosts = HostsOf2000Lines();
  const std::vector<HostPin> pins = SixteenPins();
  std::vector<std::string> domains;
  for (const auto& p : pins) domains.push_back(p.domain);
  for (auto _ : state) {
    std::string text = UnpinHostsText(PinHostsText(hosts, pins), domains);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_HostsRules2000Lines)->Unit(benchmark::kMillisecond);

// What the helper does per request: read, change, write a sibling, flush,
// rename, flush the folder. Pins and unpins in turn, so every run writes.
void BM_HostsFileRewrite2000Lines(benchmark::State& state) {
  test::TempDir dir;
  const std::string path = dir / "hosts";
  test::WriteFileBytes(path, HostsOf2000Lines());
  const std::vector<HostPin> pins = SixteenPins();
  std::vector<std::string> domains;
  for (const auto& p : pins) domains.push_back(p.domain);
  bool pin = true;
  for (auto _ : state) {
    HostsRewrite result = RewriteHostsFile(path, [&](std::string_view text) {
      return pin ? PinHostsText(text, pins) : UnpinHostsText(text, domains);
    });
    if (!result.changed) state.SkipWithError(result.message.c_str());
    pin = !pin;
  }
}
BENCHMARK(BM_HostsFileRewrite2000Lines)->Unit(benchmark::kMillisecond);

// 16 names in the hosts file at silent addresses of the peer namespace; each
// has 4 candidates the responder answers within a few milliseconds.
bool SetUpCheck(std::vector<ChannelEntry>& entries) {
  if (!test::EnterPrivateNamespaces() || !test::OverlayFolder("/etc")) return false;
  std::string hosts = "127.0.0.1 localhost\n";
  for (int d = 0; d < 16; ++d) {
    ChannelEntry entry{"name-" + Octet(d) + ".test", {}};
    hosts += "10.78.100." + Octet(d + 1) + " " + entry.domain + "\n";
    for (int c = 0; c < 4; ++c)
      entry.addresses.push_back("10.78." + Octet(d + 1) + "." + Octet(c + 1));
    entries.push_back(std::move(entry));
  }
  if (!test::PutFile("/etc/hosts", hosts) || !test::UseLocalNameServer()) return false;
  static test::PeerNamespace peer;
  static test::EchoResponder responder(peer);
  if (!responder.Running()) return false;
  for (const auto& entry : entries)
    for (size_t c = 0; c < entry.addresses.size(); ++c) {
      test::EchoResponder::Script script;
      script.delayMs = static_cast<int>(2 + c);
      responder.Answer(entry.addresses[c], script);
    }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Namespaces first, while the program has one thread.
  static std::vector<ChannelEntry> entries;
  if (test::CanMakeNamespaces() && SetUpCheck(entries)) {
    benchmark::RegisterBenchmark("BM_Check16NamesSilent4CandidatesEach",
                                 [](benchmark::State& state) {
                                   for (auto _ : state) {
                                     auto pins = CheckDomains(entries, SystemDomainCheckServices());
                                     if (pins.size() != 16)
                                       state.SkipWithError("not every name pinned");
                                   }
                                 })
        ->Iterations(2)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
