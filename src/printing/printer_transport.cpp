#include "printing/printer_transport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/text_encoding.h"
#include "printing/device_printer.h"
#include "printing/lab_printer.h"

namespace vorna {

std::unique_ptr<PrinterTransport> OpenPrinter(const std::string& path, int& error) {
  // O_APPEND lets a lab printer file collect every job; a device node ignores
  // it. No O_CREAT: a removed lab printer must not come back as a new file.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  error = 0;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return std::make_unique<LabPrinter>(fd, path);
  return std::make_unique<DevicePrinter>(fd);
}

std::u16string SystemErrorText(int error) {
  char buffer[256];
  // GNU strerror_r returns the text, which may not live in `buffer`.
  const char* text = strerror_r(error, buffer, sizeof(buffer));
  std::u16string wide = AnsiToWide(text);
  return wide.empty() ? Utf8ToUtf16(text) : wide;
}

}  // namespace vorna
