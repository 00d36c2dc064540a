/*
 * Runs a detached thread that takes print jobs from the shared queue until a stop job arrives.
 * Receipt jobs go to a ReceiptPrinter and their result code goes to the feedback callback;
 * cash-drawer jobs go to the printer, and discovery jobs rebuild the locator's path list. The
 * locator is built inside the thread, so only that thread touches it. StopPrintThread queues a
 * stop job and waits a fixed time instead of joining.
 */
#include "printing/print_thread.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "config/text_encoding.h"
#include "log/log.h"
#include "platform/main_window_address.h"
#include "platform/window_messages.h"
#include "printing/print_queue.h"
#include "printing/printer_locator.h"

namespace vorna {

// Default feedback: the result code travels as the last parameter of kUmPrintFeedback to the main
// window.
void PostPrintFeedback(int resultCode) {
  // The channel tries again while the main window is busy; past that the
  // page cannot be told, and the log says so.
  if (!PostWindowMessage(FindMainWindow(), kUmPrintFeedback, 0, resultCode))
    WriteSoftwareLog(u"打印结果未能送达主窗口，结果码：" + Utf8ToUtf16(std::to_string(resultCode)));
}

void RunPrintThread(PrintQueue& queue, PrinterLocator& locator, const ReceiptRendering& rendering,
                    const PrintFeedback& feedback) {
  ReceiptPrinter printer(locator, rendering);
  // Fills the printer list before the first job, so a receipt queued at startup already has a path
  // to use.
  locator.refresh();
  for (;;) {
    PrintJob job = queue.pop();
    switch (job.type) {
      case kPrintJobReceipt: {
        int result = printer.printJob(job.templateText, job.paperWidth, job.copies);
        // An empty callback drops the result.
        if (feedback) feedback(result);
        break;
      }
      case kPrintJobOpenCashDrawer:
        printer.openCashDrawer();
        break;
      case kPrintJobFindPrinters:
        locator.refresh();
        break;
      case kPrintJobStop:
        return;
      // Unknown job types are skipped and the loop keeps running.
      default:
        break;
    }
  }
}

bool StartPrintThread(ReceiptRendering rendering, PrintFeedback feedback) {
  try {
    // The thread owns moved copies of rendering and feedback; std::thread throws std::system_error
    // when it cannot start one, which the catch below reports.
    std::thread thread([rendering = std::move(rendering), feedback = std::move(feedback)] {
      PrinterLocator locator;
      RunPrintThread(ThePrintQueue(), locator, rendering, feedback);
    });
    // No handle is kept, so the thread can never be joined.
    thread.detach();
    return true;
  } catch (const std::system_error&) {
    WriteSoftwareLog(u"启动打印线程失败");
    return false;
  }
}

bool StartPrintThread() { return StartPrintThread(DefaultReceiptRendering(), PostPrintFeedback); }

void StopPrintThread() {
  PrintJob stop;
  stop.type = kPrintJobStop;
  ThePrintQueue().push(stop);
  // The thread was detached, so a short wait is the only chance it gets to take the stop job.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

}  // namespace vorna
