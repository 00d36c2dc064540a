/*
 * Sends receipt and cash-drawer jobs to the first path the locator gives. printJob finds and opens
 * the printer, clamps the copy count, renders once, then writes the copies one after another, each
 * with its number substituted; the first failure ends the job with a result code and usually a log
 * line. openCashDrawer opens the printer the same way and only logs failures.
 */
#include "printing/print_job_runner.h"

#include <exception>
#include <memory>

#include "config/text_encoding.h"
#include "log/log.h"
#include "printing/escpos.h"
#include "printing/printer_locator.h"
#include "printing/printer_transport.h"

namespace vorna {
namespace {

constexpr char16_t kNoPrinter[] = u"无驱打印时，没有打印机连接电脑";

std::u16string Decimal(int value) { return Utf8ToUtf16(std::to_string(value)); }

void LogWriteFailure(const std::string& path, int error) {
  WriteSoftwareLog(Utf8ToUtf16(path) + u"  写入打印机失败，错误码：" + Decimal(error) + u" " +
                   SystemErrorText(error));
}

}  // namespace

std::string OpenCashDrawerBytes() {
  std::string bytes(escpos::kInitialize);
  bytes += escpos::DrawerPulse(0, 100, 100);
  return bytes;
}

ReceiptPrinter::ReceiptPrinter(PrinterLocator& locator, ReceiptRendering rendering)
    : locator_(locator), rendering_(std::move(rendering)) {}

int ReceiptPrinter::printJob(const std::u16string& templateText, int32_t paperWidth,
                             int32_t copies) {
  // An empty template succeeds before any printer lookup, so it needs no printer.
  if (templateText.empty()) return kPrintOk;

  std::string path;
  if (!locator_.firstPath(path)) {
    WriteSoftwareLog(kNoPrinter);
    return kPrintNoPrinter;
  }
  int error = 0;
  std::unique_ptr<PrinterTransport> printer = OpenPrinter(path, error);
  if (!printer) {
    WriteSoftwareLog(Utf8ToUtf16(path) + u"  打开打印机设备名失败，错误码：" + Decimal(error));
    return kPrintDeviceFailed;
  }
  // For example, 0 copies prints 1, and 150 prints 99 with a log line.
  if (copies < 1) copies = 1;
  if (copies > kMaxCopies) {
    WriteSoftwareLog(u"打印份数" + Decimal(copies) + u"超过上限，按" + Decimal(kMaxCopies) +
                     u"份打印");
    copies = kMaxCopies;
  }

  try {
    std::string rendered;
    // A missing render function, a non-OK result and empty bytes all count as a template failure.
    if (!rendering_.render || rendering_.render(templateText, paperWidth, rendered) != kPrintOk ||
        rendered.empty())
      return kPrintTemplateFailed;
    for (int copy = 1; copy <= copies; ++copy) {
      // Each copy starts from a fresh copy of the rendered bytes, since substitution rewrites in
      // place and the original must stay intact for the next number.
      std::string bytes = rendered;
      if (rendering_.substituteCopyNumber) rendering_.substituteCopyNumber(bytes, copy);
      // A receipt that did not reach the printer must not be reported as printed.
      if (int writeError = printer->Write(bytes); writeError != 0) {
        // Copies already written stay printed; the remaining ones are not attempted.
        LogWriteFailure(path, writeError);
        return kPrintDeviceFailed;
      }
    }
  } catch (const std::exception&) {
    return kPrintTemplateFailed;
  }
  return kPrintOk;
}

void ReceiptPrinter::openCashDrawer() {
  std::string path;
  if (!locator_.firstPath(path)) {
    WriteSoftwareLog(kNoPrinter);
    return;
  }
  int error = 0;
  std::unique_ptr<PrinterTransport> printer = OpenPrinter(path, error);
  if (!printer) {
    WriteSoftwareLog(u"发送打开收银箱指令时，打开打印机设备名失败,错误码：" + Decimal(error));
    return;
  }
  if (int writeError = printer->Write(OpenCashDrawerBytes()); writeError != 0)
    LogWriteFailure(path, writeError);
}

}  // namespace vorna
