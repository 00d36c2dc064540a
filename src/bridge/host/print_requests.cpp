/*
 * Turns the print messages into jobs on the PrintQueue and print results into page scripts.
 * Invoice records are parsed into receipt jobs. Cash drawer and printer-device events become jobs
 * that carry only a type. Feedback takes the queue's pending order number to build the
 * printInvoiceFeedBack call.
 */
#include "bridge/host/print_requests.h"

#include <optional>

#include "bridge/host/page_callbacks.h"
#include "log/log.h"
#include "platform/window_messages.h"
#include "printing/print_queue.h"
#include "printing/print_request.h"

namespace vorna {
namespace {

// Sets only the job's type; every other field keeps its default.
void QueueJobOfType(PrintQueue& queue, int32_t type) {
  PrintJob job;
  job.type = type;
  queue.push(job);
}

}  // namespace

bool IsPrintInvoiceRequest(uint64_t copyDataKind, uint64_t wParam) {
  return copyDataKind == kCopyDataPrintInvoice && wParam == kCopyDataPrintInvoice;
}

int64_t HandlePrintInvoiceRequest(PrintQueue& queue, const uint8_t* data, size_t size) {
  std::optional<PrintJob> job = ParsePrintRequest(data, size);
  if (job)
    queue.push(*job);
  else
    WriteSoftwareLog(u"打印请求数据不完整，已忽略");
  return 0;
}

void HandleOpenCashDrawer(PrintQueue& queue) { QueueJobOfType(queue, kPrintJobOpenCashDrawer); }

void HandlePrinterDeviceChange(PrintQueue& queue) { QueueJobOfType(queue, kPrintJobFindPrinters); }

void HandleDeviceChangeMessage(PrintQueue& queue, uint64_t event, uint32_t deviceType) {
  if ((event == kDbtDeviceArrival || event == kDbtDeviceRemoveComplete) &&
      deviceType == kDbtDevTypDeviceInterface)
    HandlePrinterDeviceChange(queue);
}

std::u16string HandlePrintFeedback(PrintQueue& queue, int64_t resultCode) {
  std::u16string orderNumber = queue.takeFeedbackOrderNumber();
  // An empty order number is still passed on, so the page receives an empty string as the order.
  if (orderNumber.empty()) WriteSoftwareLog(u"无订单号");
  return PrintFeedbackScript(orderNumber, resultCode);
}

}  // namespace vorna
