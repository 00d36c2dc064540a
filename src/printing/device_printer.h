#pragma once
// A printer device node (/dev/usb/lpN) open for one job.
#include <cstddef>
#include <string_view>

#include "printing/printer_transport.h"

namespace vorna {

class DevicePrinter : public PrinterTransport {
 public:
  explicit DevicePrinter(int fd) : fd_(fd) {}  // takes the descriptor
  ~DevicePrinter() override;
  DevicePrinter(const DevicePrinter&) = delete;
  DevicePrinter& operator=(const DevicePrinter&) = delete;

  int Write(std::string_view bytes) override;
  // The same, telling how many bytes went out before an error.
  int Write(std::string_view bytes, size_t& written);

 private:
  int fd_;
};

}  // namespace vorna
