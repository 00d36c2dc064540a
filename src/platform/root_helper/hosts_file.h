#pragma once
// Reading and replacing the hosts file for vorna-root-helper. A reader sees
// the old file or the new one, never a part, and a failure leaves the old file.
#include <functional>
#include <string>
#include <string_view>

namespace vorna {

// A bigger hosts file is refused rather than read into a root process.
inline constexpr size_t kMaxHostsFileSize = size_t{4} << 20;

// Exit status of the helper when the file could not be read or written.
inline constexpr int kHostsFileFailed = 74;

struct HostsRewrite {
  int exitCode = 0;      // 0, or kHostsFileFailed
  bool changed = false;  // the file was written
  bool inPlace = false;  // a mount point, written over itself
  // For standard error. On failure its first line is the log text the client
  // shows: "open file fail 1", "read file error 1" or "write open fail 1".
  std::string message;
};

// Reads `path` (its target when a symbolic link) and writes `change(old
// text)` back when that differs from the old text as it would be written
// anyway (see NormalizedHostsText). The new file is a sibling given the old
// owner, group and mode, flushed and renamed over it; a file that cannot be
// renamed over (a mount point) is rewritten in place instead.
HostsRewrite RewriteHostsFile(const std::string& path,
                              const std::function<std::string(std::string_view)>& change);

}  // namespace vorna
