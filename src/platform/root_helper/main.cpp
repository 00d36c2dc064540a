// vorna-root-helper REQUEST ARGS...: the client's only way to the steps that
// need root (the hosts-file pins and the firewall port), started through
// pkexec under its own polkit action. It trusts nothing it is given: every
// argument is checked before anything is touched, the environment is dropped
// and every path is fixed here.
//
// Exit status: 0 done; 1 a firewall tool failed; 64 a bad request (reason on
// standard error, nothing changed); 74 the hosts file could not be read or
// written (first line of standard error: the log text); 75 another helper
// kept the lock; 77 not started as root.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/root_helper/firewall.h"
#include "platform/root_helper/helper_request.h"
#include "platform/root_helper/host_rules.h"
#include "platform/root_helper/hosts_file.h"
#include "platform/root_helper/run_program.h"

namespace {

constexpr int kBadRequest = 64;
constexpr int kLockTimeout = 75;
constexpr int kNotRoot = 77;

constexpr char kHostsPath[] = "/etc/hosts";
constexpr char kLockPath[] = "/run/lock/vorna-root-helper.lock";
constexpr char kResolvedFolder[] = "/run/systemd/resolve";
constexpr char kResolvectl[] = "/usr/bin/resolvectl";
constexpr int kFlushTimeoutMs = 5000;
// Helpers of several users wait for each other, but not for ever.
constexpr int kLockWaitMs = 30000;

void Say(const std::string& text) {
  if (text.empty()) return;
  std::fputs(text.c_str(), stderr);
  if (text.back() != '\n') std::fputc('\n', stderr);
}

// One helper at a time changes the hosts file, whoever started it.
class HelperLock {
 public:
  HelperLock() {
    fd_ = open(kLockPath, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      error_ = std::string(kLockPath) + ": " + std::strerror(errno);
      return;
    }
    for (int waited = 0; flock(fd_, LOCK_EX | LOCK_NB) != 0; waited += 50) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kLockWaitMs) {
        error_ = std::string(kLockPath) + ": " +
                 (errno == EWOULDBLOCK ? "held by another helper" : std::strerror(errno));
        close(fd_);
        fd_ = -1;
        return;
      }
      usleep(50 * 1000);
    }
  }
  ~HelperLock() {
    if (fd_ >= 0) close(fd_);
  }
  HelperLock(const HelperLock&) = delete;
  HelperLock& operator=(const HelperLock&) = delete;
  bool Held() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

// Where systemd-resolved runs, its cache would keep answering with the old
// addresses. Its failure is reported, but the file is changed all the same.
void FlushNameCache() {
  struct stat info {};
  if (stat(kResolvedFolder, &info) != 0) return;
  vorna::ProgramRun run = vorna::RunProgram({kResolvectl, "flush-caches"}, kFlushTimeoutMs, true);
  if (!run.Succeeded())
    Say("name cache not flushed: " +
        vorna::DescribeProgramRun("resolvectl flush-caches", run, kFlushTimeoutMs));
}

int ChangeHosts(const vorna::HelperRequest& request) {
  vorna::HostsRewrite rewrite =
      vorna::RewriteHostsFile(kHostsPath, [&request](std::string_view text) {
        return request.kind == vorna::HelperRequestKind::kPinHosts
                   ? vorna::PinHostsText(text, request.pins)
                   : vorna::UnpinHostsText(text, request.domains);
      });
  Say(rewrite.message);
  if (rewrite.changed) FlushNameCache();
  return rewrite.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  umask(022);
  clearenv();
  setenv("PATH", vorna::kFixedSearchPath, 1);
  if (getuid() != 0) {
    Say("vorna-root-helper: must be started as root (through pkexec)");
    return kNotRoot;
  }
  std::string reason;
  std::optional<vorna::HelperRequest> request =
      vorna::ParseHelperRequest(std::vector<std::string_view>(argv + 1, argv + argc), reason);
  if (!request) {
    Say("vorna-root-helper: " + reason);
    return kBadRequest;
  }
  HelperLock lock;
  if (!lock.Held()) {
    Say("vorna-root-helper: cannot lock " + lock.Error());
    return kLockTimeout;
  }
  if (request->kind == vorna::HelperRequestKind::kOpenFirewall) {
    std::string message;
    int status = vorna::OpenFirewallForMobileCalls(message);
    Say(message);
    return status;
  }
  return ChangeHosts(*request);
}
