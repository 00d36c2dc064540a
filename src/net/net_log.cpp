#include "net/net_log.h"

#include <atomic>
#include <cstdio>

#include "log/log.h"

namespace vorna {
namespace {

std::atomic<bool> mirrorToStandardError{false};

}  // namespace

void NetLog(const std::string& text) {
  // A record of several lines keeps the log file's CR LF line ends.
  std::string record;
  for (char c : text) {
    if (c == '\n') record += '\r';
    record += c;
  }
  WriteSoftwareLog(Utf8ToUtf16(record));
  if (mirrorToStandardError) std::fprintf(stderr, "%s\n", text.c_str());
}

void MirrorNetLogToStandardError(bool mirror) { mirrorToStandardError = mirror; }

}  // namespace vorna
