#pragma once
// Where a print job's bytes go: a printer opened for one job. The kind of
// printer decides the transport; the job runner only writes.
#include <memory>
#include <string>
#include <string_view>

namespace vorna {

class PrinterTransport {
 public:
  virtual ~PrinterTransport() = default;
  // Writes all of `bytes`, continuing short writes. 0, or the errno value.
  virtual int Write(std::string_view bytes) = 0;
};

// Opens the printer at `path` for one job: a regular file is a device lab
// printer, anything else a device node. Null, with `error` holding the errno
// value, when it cannot be opened. The job ends when the result is destroyed.
std::unique_ptr<PrinterTransport> OpenPrinter(const std::string& path, int& error);

// "<message> (<system text>)" for an errno value, as UTF-16 for the log.
std::u16string SystemErrorText(int error);

}  // namespace vorna
