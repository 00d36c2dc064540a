// From a call to phoneCall run in the page of the real client: a mobile
// datagram (200 calls) and a ring of the lab's caller-ID box through
// vorna-lab (100 calls, the tool's start included). Each call waits for the
// page's report before the next; median and 95th percentile in milliseconds.
// Needs a display (scripts/with-display.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "client_harness.h"
#include "test_server.h"
#include "udp_ports.h"

namespace vorna {
namespace {

using Clock = std::chrono::steady_clock;

// Stands in for the client's server. It serves one page whose script defines phoneCall to post the
// number to /call, runs the given start call, then posts /ready. The handlers record both under
// lock_ and wake waiters through changed_.
class PhoneCallPage {
 public:
  explicit PhoneCallPage(const std::string& start) {
    page_ =
        "<html><body><script>function post(p,b){var r=new XMLHttpRequest();"
        "r.open('POST',p,false);r.send(b);}"
        "function phoneCall(n){post('/call',n);}" +
        start + ";post('/ready','');</script></body></html>";
    // The client loads this page once WriteDeployment has pointed it at the server's origin, so
    // page_ must be built before the client is started.
    server_.Http().Get("/master/login", [this](const httplib::Request&, httplib::Response& r) {
      r.set_content(page_, "text/html; charset=utf-8");
    });
    server_.Http().Post("/ready", [this](const httplib::Request&, httplib::Response&) {
      std::lock_guard guard(lock_);
      ready_ = true;
      changed_.notify_all();
    });
    // Every reported number is kept in arrival order, but waiters only look at the last one.
    server_.Http().Post("/call", [this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard guard(lock_);
      calls_.push_back(request.body);
      changed_.notify_all();
    });
    server_.Start();
    client_.WriteDeployment(server_.Origin());
  }
  test::ClientHarness& Client() { return client_; }
  bool WaitReady() {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(60), [this] { return ready_; });
  }
  // True only if the latest reported number equals number within 10 seconds. A match that has
  // already been followed by another call does not count, so each bench uses a distinct number per
  // call.
  bool WaitForCall(const std::string& number) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(10),
                             [&] { return !calls_.empty() && calls_.back() == number; });
  }

 private:
  std::string page_;
  test::TestServer server_;
  test::ClientHarness client_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool ready_ = false;
  std::vector<std::string> calls_;
};

// With 200 samples the median is index 100 and the 95th percentile is index 190; with 100 samples
// they are indexes 50 and 95. The median, turned into seconds, becomes the manual iteration time.
void Report(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  state.SetIterationTime(median / 1000);
  state.counters["median_ms"] = median;
  state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
  state.counters["calls"] = static_cast<double>(ms.size());
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Times each datagram from its send to the page's /call report. Waiting for the UDP port to be
// bound keeps the first datagram from being lost before the client listens.
void BM_DatagramToPhoneCall(benchmark::State& state) {
  if (!getenv("DISPLAY")) return state.SkipWithError("needs a display");
  PhoneCallPage page("app.startListenPNThread()");
  page.Client().Start();
  const uint16_t port = page.Client().MobilePort();
  if (!page.WaitReady() || !test::WaitFor([port] { return test::UdpPortBound(port); }))
    return state.SkipWithError("the client did not start listening");
  // The bench is registered with Iterations(1), so this body runs once and records all 200 calls.
  for (auto _ : state) {
    std::vector<double> ms;
    for (int call = 0; call < 200; ++call) {
      // Call 0 gives 13910000000 and call 199 gives 13910000199.
      const std::string number = "139" + std::to_string(10000000 + call);
      const Clock::time_point start = Clock::now();
      test::SendUdpDatagram(port, "tel:" + number);
      if (!page.WaitForCall(number)) return state.SkipWithError("a call did not arrive");
      ms.push_back(MillisecondsSince(start));
    }
    Report(state, ms);
  }
}

void BM_LabRingToPhoneCall(benchmark::State& state) {
  if (!getenv("DISPLAY")) return state.SkipWithError("needs a display");
  PhoneCallPage page("app.startLandlineCapture()");
  const std::string lab = page.Client().ProgramDir() + "vorna-lab";
  // Points vorna-lab at the client's own lab folder, so the tool and the client see the same box.
  setenv("VORNA_DEVICE_LAB", page.Client().DeviceLab().c_str(), 1);
  if (std::system((lab + " callerid plug >/dev/null").c_str()) != 0)
    return state.SkipWithError("no lab box");
  page.Client().Start();
  // Both the page's ready report and an opened box must be seen before timing begins. The status
  // command is polled until its output shows the callback.
  if (!page.WaitReady() || !test::WaitFor([&] {
        return test::CommandOutput(lab + " callerid status").find("callbacks: 0") !=
               std::string::npos;
      }))
    return state.SkipWithError("the client did not open the box");
  for (auto _ : state) {
    std::vector<double> ms;
    for (int call = 0; call < 100; ++call) {
      // For example, call 5 rings 0571-88880005, and the wait below expects the page to report it
      // without the hyphen, as 057188880005.
      const std::string number = "0571-" + std::to_string(88880000 + call);
      const Clock::time_point start = Clock::now();
      if (std::system((lab + " callerid ring " + number + " >/dev/null").c_str()) != 0)
        return state.SkipWithError("vorna-lab failed");
      if (!page.WaitForCall("0571" + std::to_string(88880000 + call)))
        return state.SkipWithError("a call did not arrive");
      ms.push_back(MillisecondsSince(start));
    }
    Report(state, ms);
  }
}

// UseManualTime makes the reported time the median set in Report, not the wall time of the whole
// loop.
BENCHMARK(BM_DatagramToPhoneCall)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabRingToPhoneCall)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorna

BENCHMARK_MAIN();
