/*
 * Writes lines to the software log and holds back repeats of a condition that lasts. Before the
 * first line, the program directory is set to the folder of the shared object holding
 * WriteLibraryLog, found through dladdr; when dladdr fails, it is left unchanged.
 */
#include "library_log.h"

#include <dlfcn.h>

#include <mutex>

#include "config/paths.h"
#include "config/text_encoding.h"
#include "log/log.h"

namespace vorna::pcsc {

void WriteLibraryLog(const std::string& text) {
  static std::once_flag located;
  std::call_once(located, [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&WriteLibraryLog), &info) == 0 || info.dli_fname == nullptr)
      return;
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    if (slash != std::string::npos) SetProgramDirectory(file.substr(0, slash + 1));
  });
  WriteSoftwareLog(Utf8ToUtf16(text));
}

void Notice::report(const std::string& text, const std::string& what) {
  const std::string& condition = what.empty() ? text : what;
  // A repeat of the last condition is dropped until clear() empties last_. For example, the
  // "service" condition logs once, however its text changes.
  if (condition == last_) return;
  last_ = condition;
  WriteLibraryLog(text);
}

}  // namespace vorna::pcsc
