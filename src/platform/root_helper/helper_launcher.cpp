/*
 * Launches the root helper, through pkexec unless already root, either waiting for it or watching
 * it from the GLib main context. Both paths share Spawn, which sends the child's standard error to
 * an in-memory ErrorFile and leaves reaping to the caller. The file's first line is read back once
 * the child ends or the wait gives up.
 */
#include "platform/root_helper/helper_launcher.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>

#include "platform/root_helper/run_program.h"

namespace vorna {
namespace {

constexpr char kPkexec[] = "/usr/bin/pkexec";

// The helper's standard error goes to an anonymous file rather than a pipe:
// a helper we stop waiting for can still write to it without being killed.
class ErrorFile {
 public:
  // If memfd_create fails, fd_ stays -1 and FirstLine returns an empty string.
  ErrorFile() : fd_(memfd_create("vorna-root-helper-stderr", MFD_CLOEXEC)) {}
  ~ErrorFile() {
    if (fd_ >= 0) close(fd_);
  }
  ErrorFile(const ErrorFile&) = delete;
  ErrorFile& operator=(const ErrorFile&) = delete;
  int Fd() const { return fd_; }
  std::string FirstLine() const {
    char buffer[512];
    // pread from offset 0 reads what the child wrote without moving the file offset the child
    // writes at; only the first 512 bytes are looked at.
    ssize_t n = fd_ >= 0 ? pread(fd_, buffer, sizeof(buffer), 0) : -1;
    std::string text = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    return text.substr(0, text.find('\n'));
  }

 private:
  int fd_;
};

// Spawns the helper; the child is ours to reap. False with `run.startError`.
bool Spawn(const std::vector<std::string>& args, const ErrorFile& errors, GPid& pid,
           HelperRun& run) {
  std::vector<std::string> command;
  // Root needs no one's permission, and in a test's namespaces there is no
  // polkit to ask.
  if (getuid() != 0) command.push_back(kPkexec);
  command.push_back(RootHelperPath());
  command.insert(command.end(), args.begin(), args.end());
  std::vector<gchar*> argv;
  for (auto& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  GError* error = nullptr;
  run.started = g_spawn_async_with_pipes_and_fds(
      nullptr, argv.data(), nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
      nullptr, -1, -1, errors.Fd(), nullptr, nullptr, 0, &pid, nullptr, nullptr, nullptr, &error);
  if (!run.started) {
    run.startError = error ? error->message : "spawn failed";
    g_clear_error(&error);
  }
  return run.started;
}

}  // namespace

std::string RootHelperPath() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  std::string executable = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
  // rfind('/') + 1 keeps the directory with its slash; with an unreadable link, npos + 1 is 0 and
  // only the file name remains.
  return executable.substr(0, executable.rfind('/') + 1) + "vorna-root-helper";
}

HelperRun RunRootHelper(const std::vector<std::string>& args, int waitMs) {
  HelperRun run;
  ErrorFile errors;
  GPid pid = 0;
  if (!Spawn(args, errors, pid, run)) return run;
  // The deadline is in microseconds, e.g. waitMs 5000 gives now + 5,000,000. It goes unused when
  // waitMs is negative, where waitpid blocks.
  const gint64 deadline = g_get_monotonic_time() + gint64{waitMs} * 1000;
  int waitStatus = 0;
  for (;;) {
    pid_t ended = waitpid(pid, &waitStatus, waitMs < 0 ? 0 : WNOHANG);
    if (ended == pid) {
      run.ended = true;
      run.status = ExitStatusOf(waitStatus);
      break;
    }
    // EINTR retries; any other waitpid error ends the wait with ended still false.
    if (ended < 0 && errno != EINTR) break;
    if (waitMs >= 0 && g_get_monotonic_time() >= deadline) break;  // left running
    if (ended == 0) g_usleep(20 * 1000);
  }
  // This is read even after a timeout, so it gives whatever the still-running child has written so
  // far.
  run.firstErrorLine = errors.FirstLine();
  return run;
}

void StartRootHelper(const std::vector<std::string>& args,
                     std::function<void(const HelperRun&)> ended) {
  struct Watch {
    std::function<void(const HelperRun&)> ended;
    ErrorFile errors;
    HelperRun run;
  };
  auto watch = std::make_unique<Watch>();
  watch->ended = std::move(ended);
  GPid pid = 0;
  if (!Spawn(args, watch->errors, pid, watch->run)) {
    if (watch->ended) watch->ended(watch->run);
    return;
  }
  // The source owns the Watch, and with it the error file; its destroy notifier frees both once
  // the source is removed.
  g_child_watch_add_full(
      G_PRIORITY_DEFAULT, pid,
      [](GPid child, gint waitStatus, gpointer data) {
        auto* w = static_cast<Watch*>(data);
        w->run.ended = true;
        w->run.status = ExitStatusOf(waitStatus);
        w->run.firstErrorLine = w->errors.FirstLine();
        if (w->ended) w->ended(w->run);
        g_spawn_close_pid(child);
      },
      watch.release(),
      [](gpointer data) { std::unique_ptr<Watch> owned(static_cast<Watch*>(data)); });
}

std::string DescribeHelperRun(const std::string& request, const HelperRun& run) {
  std::string text = "vorna-root-helper " + request + ": ";
  // The checks run in order, so a run that never started never reports an exit status.
  if (!run.started) return text + "not started: " + run.startError;
  if (!run.ended) return text + "still running, not waited for";
  text += "exit " + std::to_string(run.status);
  if (!run.firstErrorLine.empty()) text += ": " + run.firstErrorLine;
  return text;
}

}  // namespace vorna
