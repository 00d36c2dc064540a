/*
 * Writes to an owned printer descriptor until every byte is out, closing it on destruction;
 * results are errno codes, 0 when all bytes went.
 */
#include "printing/device_printer.h"

#include <unistd.h>

#include <cerrno>

namespace vorna {

DevicePrinter::~DevicePrinter() {
  if (fd_ >= 0) ::close(fd_);
}

int DevicePrinter::Write(std::string_view bytes) {
  size_t written = 0;
  return Write(bytes, written);
}

int DevicePrinter::Write(std::string_view bytes, size_t& written) {
  written = 0;
  if (fd_ < 0) return EBADF;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Zero bytes written makes no progress, so EIO stops the loop.
    if (n == 0) return EIO;
    written += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace vorna
