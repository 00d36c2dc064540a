// Calls per second of app functions on a bare JavaScriptCore context with
// stand-in devices: the bridge's own cost per call, without a page or display;
// and how long printInvoice takes to give up when the main window is gone.
#include <benchmark/benchmark.h>
#include <jsc/jsc.h>
#include <unistd.h>

#include "bridge/page/app_object.h"
#include "bridge_fakes.h"
#include "platform/window_channel.h"

namespace vorna {
namespace {

constexpr int kCallsPerIteration = 1000;

void RunCalls(benchmark::State& state, const char* call) {
  test::FakeChannel channel;
  test::FakeDesktop desktop;
  AbsentDevices devices;
  AppExtensionHandler handler(channel, desktop, devices, u"https://shop.example/master/login");
  JSCContext* context = jsc_context_new();
  DefineAppObject(context, handler);
  std::string source = std::string("(function (n) { for (var i = 0; i < n; i++) ") + call + "; })";
  JSCValue* loop = jsc_context_evaluate(context, source.c_str(), -1);
  for (auto _ : state) {
    JSCValue* done = jsc_value_function_call(loop, G_TYPE_INT, kCallsPerIteration, G_TYPE_NONE);
    g_object_unref(done);
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
  g_object_unref(loop);
  g_object_unref(context);
}

void BM_IntegerResult(benchmark::State& state) { RunCalls(state, "app.getScreenCount()"); }
void BM_BooleanResult(benchmark::State& state) { RunCalls(state, "app.isReadCompletion()"); }
void BM_StringResult(benchmark::State& state) { RunCalls(state, "app.getSoftInfo()"); }
void BM_ObjectResult(benchmark::State& state) { RunCalls(state, "app.isHasCard(true)"); }
void BM_RejectedArguments(benchmark::State& state) { RunCalls(state, "app.setRFPower('1')"); }
void BM_ObjectArgument(benchmark::State& state) {
  RunCalls(state, "app.writeDataToTag({number: 1, price: 2.5, name: 'apple'})");
}
BENCHMARK(BM_IntegerResult);
BENCHMARK(BM_BooleanResult);
BENCHMARK(BM_StringResult);
BENCHMARK(BM_ObjectResult);
BENCHMARK(BM_RejectedArguments);
BENCHMARK(BM_ObjectArgument);

// The real channel to a main window that has gone: the request is tried
// again for the bounded time, then printInvoice returns false.
void BM_PrintInvoiceWithTheMainWindowGone(benchmark::State& state) {
  class GoneWindow : public test::FakeChannel {
   public:
    std::optional<int64_t> SendCopyData(const WindowHandle& window, uint64_t wParam, uint64_t kind,
                                        const std::vector<uint8_t>& payload) override {
      return vorna::SendCopyData(window, wParam, kind, payload.data(), payload.size());
    }
  } channel;
  channel.mainWindow = "vorna-bench/gone/" + std::to_string(getpid());
  test::FakeDesktop desktop;
  AbsentDevices devices;
  AppExtensionHandler handler(channel, desktop, devices, u"");
  const ArgList args = {ArgValue::String(u"A1"), ArgValue::String(u"<p>x</p>"), ArgValue::Number(1),
                        ArgValue::Undefined()};
  for (auto _ : state) {
    ResultValue result;
    std::u16string exception;
    handler.Execute(u"printInvoice", args, result, exception);
    if (result.kind != ResultValue::Kind::kBoolean || result.boolean) {
      state.SkipWithError("printInvoice did not return false");
      break;
    }
  }
}
BENCHMARK(BM_PrintInvoiceWithTheMainWindowGone)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace vorna

BENCHMARK_MAIN();
