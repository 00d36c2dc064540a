#pragma once
// This run's pins in the hosts file, made and taken out again through
// vorna-root-helper. Only pins the helper confirmed are remembered, and none
// is made once the restore at exit has begun.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/root_helper/helper_launcher.h"
#include "platform/root_helper/host_rules.h"

namespace vorna {

class HostsPins {
 public:
  // Runs the helper with these arguments, waiting at most `waitMs` (< 0: no limit).
  using HelperRunner = std::function<HelperRun(const std::vector<std::string>& args, int waitMs)>;
  static constexpr int kRestoreWaitMs = 10000;

  explicit HostsPins(HelperRunner runner = RunRootHelper);

  // `pin-hosts` with every pair (a name given twice, in any case, only once);
  // true when the helper exited 0. A failure is logged and changes nothing.
  bool Pin(const std::vector<HostPin>& pins);

  // At exit: `unpin-hosts` with this run's names, a pin still in progress
  // included (the helpers take turns, so it is undone after it lands). Waits
  // at most kRestoreWaitMs in all, then leaves the helper running.
  void Restore();

 private:
  HelperRunner runner_;
  std::mutex mutex_;  // guards the lists and flags below
  std::condition_variable pinEnded_;
  std::vector<std::string> pinned_;
  std::vector<std::string> pinning_;  // of the pin in progress
  bool inProgress_ = false;
  bool restoring_ = false;
};

}  // namespace vorna
