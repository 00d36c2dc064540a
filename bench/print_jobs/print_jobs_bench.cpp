// Print jobs: from the page's print request to the feedback script for a
// 30-row receipt on a lab printer, one job on a lab printer that already
// keeps thousands, and dithering a 384 x 384 picture.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "bridge/host/main_window_requests.h"
#include "config/paths.h"
#include "config/text_encoding.h"
#include "platform/usb_printers.h"
#include "platform/window_channel.h"
#include "platform/window_messages.h"
#include "printing/print_queue.h"
#include "printing/print_request.h"
#include "printing/print_thread.h"
#include "printing/printer_locator.h"
#include "printing/printer_transport.h"
#include "printing/receipt_image.h"

namespace vorna {
namespace {

// Row n gets quantity n and amount n*12 plus ".50", so row 3 reads "3" and "36.50"; the header and
// totals are fixed text.
std::u16string ThirtyRowReceipt() {
  std::string text =
      "<!--table \"middle dwh bold\">小店收据</table--><!--table \"br\"></table-->"
      "<!--table \"left\">单号：A1 第_LIAN_NUM_联</table--><!--table \"dividing\"></table-->"
      "<!--table \"td w40\">商品</table--><!--table \"td w20\">数量</table-->"
      "<!--table \"td w20\">单价</table--><!--table \"td w20 right\">金额</table-->";
  for (int row = 1; row <= 30; ++row) {
    std::string n = std::to_string(row);
    text += "<!--table \"td w40\">进口红富士苹果" + n + "号</table--><!--table \"td w20\">" + n +
            "</table--><!--table \"td w20\">12.50</table--><!--table \"td w20 right\">" +
            std::to_string(row * 12) + ".50</table-->";
  }
  text +=
      "<!--table \"tr\"></table--><!--table \"dividing\"></table-->"
      "<!--table \"joint\">合计 4650.00</table--><!--table \"br\"></table-->";
  return Utf8ToUtf16(text);
}

std::string MakeTempDir() {
  char pattern[] = "/tmp/vorna-print-bench-XXXXXX";
  return std::string(mkdtemp(pattern)) + "/";
}

// The renderer's request travels over the window channel to a listener that
// stands in for the main window; the print thread writes to a lab printer and
// posts its feedback back over the channel.
void BM_PrintInvoiceToFeedback(benchmark::State& state) {
  // The temp folder gets a log folder, becomes the program directory, and holds lab/printers with
  // one empty file named bench; VORNA_DEVICE_LAB points at its lab folder.
  const std::string dir = MakeTempDir();
  mkdir((dir + "log").c_str(), 0755);
  SetProgramDirectory(dir);
  setenv("VORNA_DEVICE_LAB", (dir + "lab").c_str(), 1);
  g_mkdir_with_parents((dir + "lab/printers").c_str(), 0755);
  {
    FILE* printer = fopen((dir + "lab/printers/bench").c_str(), "w");
    fclose(printer);
  }

  PrintQueue queue;
  // The lock guards feedbacks and lastScript, which the page's script callback writes and the
  // timed loop reads; fed wakes the loop after each feedback.
  std::mutex lock;
  std::condition_variable fed;
  int feedbacks = 0;
  std::string lastScript;

  // The main window's one dispatcher, with a page that only records its scripts.
  class BenchActions : public MainWindowActions {
   public:
    BenchActions(PrintQueue& queue, std::function<void(const std::string&)> onScript)
        : queue_(queue), onScript_(std::move(onScript)) {}
    bool RunScriptInMainFrame(const std::string& script) override {
      onScript_(script);
      return true;
    }
    void SetFullScreen(int) override {}
    int64_t OpenUrlOutside(const std::string&) override { return kOpenUrlFailed; }
    PrintQueue& Queue() override { return queue_; }

   private:
    PrintQueue& queue_;
    std::function<void(const std::string&)> onScript_;
  } actions(queue, [&](const std::string& script) {
    std::lock_guard<std::mutex> guard(lock);
    lastScript = script;
    ++feedbacks;
    fed.notify_all();
  });

  GMainContext* context = g_main_context_new();
  const std::string title = "print bench " + std::to_string(getpid());
  auto listener = WindowChannelListener::Create(
      "TILLSHELL-BENCH", title,
      [&](const WindowMessage& message) -> int64_t {
        // An empty result from the request handler is answered as 0.
        return HandleMainWindowRequest(message, actions).value_or(0);
      },
      context);
  // The skip happens before any thread starts, so there is nothing to join or stop.
  if (!listener) {
    state.SkipWithError("no channel");
    return;
  }
  std::atomic<bool> running{true};
  // The iteration blocks until the context has work; stopping needs both running = false and the
  // wakeup below.
  std::thread loop([&] {
    while (running) g_main_context_iteration(context, TRUE);
  });
  // The handle is looked up after the listener exists, so it names the listening window.
  WindowHandle window = FindWindowByClassAndTitle("TILLSHELL-BENCH", title);
  std::thread printer([&] {
    PrinterLocator locator(FindLabPrinterPaths);
    // Each print result is posted to the window as kUmPrintFeedback, with the code as the last
    // argument.
    RunPrintThread(queue, locator, DefaultReceiptRendering(), [&](int code) {
      PostWindowMessage(FindWindowByClassAndTitle("TILLSHELL-BENCH", title), kUmPrintFeedback, 0,
                        code);
    });
  });

  const std::u16string receipt = ThirtyRowReceipt();
  for (auto _ : state) {
    // The request is packed inside the timed loop, so packing counts in each round.
    std::vector<uint8_t> record = PackPrintRequest(80, 2, u"A1", receipt);
    int before;
    {
      std::lock_guard<std::mutex> guard(lock);
      // The count is read before sending, so a feedback that arrives before the wait still
      // satisfies feedbacks > before.
      before = feedbacks;
    }
    SendCopyData(window, kCopyDataPrintInvoice, kCopyDataPrintInvoice, record.data(),
                 record.size());
    std::unique_lock<std::mutex> guard(lock);
    fed.wait(guard, [&] { return feedbacks > before; });
  }
  // Only the last round's script is checked: job A1 with code "0".
  if (lastScript != "printInvoiceFeedBack(\"A1\",\"0\");") state.SkipWithError("print failed");

  // The stop job ends the print thread, and it is joined first, while the loop can still take its
  // last post. Then the loop is woken and joined before the listener and context it uses are
  // released.
  PrintJob stop;
  stop.type = kPrintJobStop;
  queue.push(stop);
  printer.join();
  running = false;
  g_main_context_wakeup(context);
  loop.join();
  listener.reset();
  g_main_context_unref(context);
  std::system(("rm -rf " + dir).c_str());
  unsetenv("VORNA_DEVICE_LAB");
}
// Real time is used because the work runs on the print and loop threads, not the benchmark thread.
BENCHMARK(BM_PrintInvoiceToFeedback)->Unit(benchmark::kMillisecond)->UseRealTime();

// One receipt job on a lab printer that already keeps state.range(0) jobs:
// the time per job must not grow with the jobs kept.
void BM_LabPrinterJob(benchmark::State& state) {
  const std::string dir = MakeTempDir();
  setenv("VORNA_DEVICE_LAB", (dir + "lab").c_str(), 1);
  const std::string printer = DeviceLabPrinterFolder() + "bench";
  g_mkdir_with_parents(DeviceLabPrinterFolder().c_str(), 0755);
  fclose(fopen(printer.c_str(), "w"));
  const std::string receipt(2000, 'r');
  // The kept jobs are recorded before the timed loop, each with the same 2000-byte receipt.
  for (int64_t kept = 0; kept < state.range(0); ++kept) RecordLabPrinterJob(printer, receipt);
  for (auto _ : state) {
    int error = 0;
    std::unique_ptr<PrinterTransport> transport = OpenPrinter(printer, error);
    // A failed open or write ends the loop at once, so the remaining rounds are not run.
    if (!transport || transport->Write(receipt) != 0) {
      state.SkipWithError("the lab printer cannot be written");
      break;
    }
    transport.reset();  // the job ends: its record is kept
  }
  state.SetItemsProcessed(state.iterations());
  std::system(("rm -rf " + dir).c_str());
  unsetenv("VORNA_DEVICE_LAB");
}
// Each count of kept jobs (0, 2000, 10000) runs exactly 1000 jobs, so the per-job times compare
// directly.
BENCHMARK(BM_LabPrinterJob)
    ->Arg(0)
    ->Arg(2000)
    ->Arg(10000)
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

void BM_Dither384(benchmark::State& state) {
  constexpr int kSide = 384;
  // The RGBA picture is 384 * 384 * 4 = 589824 bytes, filled from a fixed seed so each run dithers
  // the same pixels.
  std::vector<uint8_t> source(kSide * kSide * 4);
  std::mt19937 random(7);
  for (uint8_t& byte : source) byte = static_cast<uint8_t>(random());
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    // Restoring the source is paused, so only the dithering is timed; each round starts from the
    // undithered picture.
    state.PauseTiming();
    pixels = source;
    state.ResumeTiming();
    // Rows are 384 * 4 = 1536 bytes apart, with 4 bytes per pixel.
    DitherToBlackWhite(pixels.data(), kSide, kSide, kSide * 4, 4);
    benchmark::DoNotOptimize(pixels.data());
  }
  // Items are pixels: 147456 per round.
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_Dither384)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorna

BENCHMARK_MAIN();
