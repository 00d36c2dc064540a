/*
 * Forwards writes to the file and keeps the bytes that reached it, which the destructor records as
 * the job if any were sent.
 */
#include "printing/lab_printer.h"

#include "platform/usb_printers.h"

namespace vorna {

LabPrinter::~LabPrinter() {
  if (!sent_.empty()) RecordLabPrinterJob(path_, sent_);
}

int LabPrinter::Write(std::string_view bytes) {
  size_t written = 0;
  int error = file_.Write(bytes, written);
  sent_.append(bytes.substr(0, written));
  return error;
}

}  // namespace vorna
