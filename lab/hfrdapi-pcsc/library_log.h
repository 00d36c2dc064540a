#pragma once
// The library's lines in the software log of the program directory it was
// loaded from (its own folder: a host process may be anybody's). A condition
// that lasts (no PC/SC service, a refused key-store file) is written once,
// again only after it cleared.
#include <string>

namespace vorna::pcsc {

void WriteLibraryLog(const std::string& text);

class Notice {
 public:
  // Logs `text` unless the condition `what` (by default the text itself) is
  // the one logged last.
  void report(const std::string& text, const std::string& what = {});
  void clear() { last_.clear(); }

 private:
  std::string last_;
};

}  // namespace vorna::pcsc
