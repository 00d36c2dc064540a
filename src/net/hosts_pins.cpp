/*
 * Pin and Restore work through one mutex and condition variable. Pin records the names it sends as
 * in progress, runs the helper outside the lock, then moves the names to pinned on success and
 * signals. Restore sets restoring so that later Pins do nothing, waits for a running Pin until the
 * deadline, and unpins both confirmed and still-pending names with the time left.
 */
#include "net/hosts_pins.h"

#include <chrono>

#include "net/net_log.h"

namespace vorna {

HostsPins::HostsPins(HelperRunner runner) : runner_(std::move(runner)) {}

bool HostsPins::Pin(const std::vector<HostPin>& pins) {
  std::vector<std::string> args = {"pin-hosts"};
  std::vector<std::string> domains;
  for (const auto& pin : pins) {
    bool twice = false;
    // Case-insensitive duplicate check in which the first pair given for a name wins.
    for (const auto& d : domains) twice = twice || EqualsIgnoringAsciiCase(d, pin.domain);
    if (twice) continue;  // the helper refuses a name given twice
    domains.push_back(pin.domain);
    args.push_back(pin.address);
    args.push_back(pin.domain);
  }
  // Nothing to pin: the helper is not run and false is returned.
  if (domains.empty()) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (restoring_) return false;
    inProgress_ = true;
    pinning_ = domains;
  }
  // Runs without the lock so Restore can set restoring and wait meanwhile; -1 waits without limit.
  HelperRun run = runner_(args, -1);
  std::lock_guard<std::mutex> lock(mutex_);
  inProgress_ = false;
  pinning_.clear();
  if (run.Succeeded()) pinned_.insert(pinned_.end(), domains.begin(), domains.end());
  pinEnded_.notify_all();
  if (!run.Succeeded()) NetLog(DescribeHelperRun("pin-hosts", run));
  return run.Succeeded();
}

void HostsPins::Restore() {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kRestoreWaitMs);
  std::vector<std::string> domains;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    restoring_ = true;
    pinEnded_.wait_until(lock, deadline, [this] { return !inProgress_; });
    domains = pinned_;
    domains.insert(domains.end(), pinning_.begin(), pinning_.end());
    pinned_.clear();
  }
  if (domains.empty()) return;
  std::vector<std::string> args = {"unpin-hosts"};
  args.insert(args.end(), domains.begin(), domains.end());
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // A deadline that has already passed gives 0, not a negative wait that would mean no limit.
  HelperRun run = runner_(args, static_cast<int>(std::max<int64_t>(left.count(), 0)));
  if (!run.Succeeded()) NetLog(DescribeHelperRun("unpin-hosts", run));
}

}  // namespace vorna
