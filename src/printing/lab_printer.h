#pragma once
// A device lab printer: a regular file that collects every byte the client
// prints. What one job sent is also kept as a job record when the job ends
// (see LabPrinterJobPaths), so tests and trainers can look at each receipt.
#include <string>
#include <string_view>

#include "printing/device_printer.h"

namespace vorna {

class LabPrinter : public PrinterTransport {
 public:
  LabPrinter(int fd, std::string path) : file_(fd), path_(std::move(path)) {}
  ~LabPrinter() override;  // records the job
  LabPrinter(const LabPrinter&) = delete;
  LabPrinter& operator=(const LabPrinter&) = delete;

  int Write(std::string_view bytes) override;

 private:
  DevicePrinter file_;
  std::string path_;
  std::string sent_;
};

}  // namespace vorna
