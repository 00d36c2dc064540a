#pragma once
// How the client starts vorna-root-helper: `pkexec <program dir>/vorna-root-helper
// REQUEST ARGS...` as an argument vector (never a shell), standard input on
// /dev/null. A client that is itself root runs the helper directly.
#include <functional>
#include <string>
#include <vector>

namespace vorna {

struct HelperRun {
  bool started = false;        // false: neither pkexec nor the helper could be started
  bool ended = false;          // false: still running when the wait ran out (left running)
  int status = -1;             // exit status once ended (pkexec: 126 dismissed, 127 refused)
  std::string firstErrorLine;  // of the helper's (or pkexec's) standard error
  std::string startError;
  bool Succeeded() const { return started && ended && status == 0; }
};

// The helper beside the running executable: the directory of /proc/self/exe,
// never a folder the user could write in our place.
std::string RootHelperPath();

// Runs the helper and waits for it, at most `waitMs` when that is 0 or more.
HelperRun RunRootHelper(const std::vector<std::string>& args, int waitMs = -1);

// Starts the helper and returns at once; `ended` runs on the main context
// when it has finished (not at all if it is still running when we exit).
void StartRootHelper(const std::vector<std::string>& args,
                     std::function<void(const HelperRun&)> ended);

// "vorna-root-helper pin-hosts: exit 74: write open fail 1" and the like, for
// the software log.
std::string DescribeHelperRun(const std::string& request, const HelperRun& run);

}  // namespace vorna
