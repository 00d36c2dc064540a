/*
 * Starts a program with posix_spawn under a fixed environment and polls waitpid every 10 ms until
 * the program ends. When the deadline passes first, it kills and reaps the program. The outcome is
 * a ProgramRun, which DescribeProgramRun turns into one line.
 */
#include "platform/root_helper/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorna {
namespace {

// The clock is monotonic, so a change of wall-clock time cannot move a deadline. 12 s and
// 345678901 ns give 12345 ms.
int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// Spawn actions and attributes, released on every path.
struct SpawnSetup {
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

}  // namespace

int ExitStatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  // A process killed by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

ProgramRun RunProgram(const std::vector<std::string>& argv, int timeoutMs, bool keepErrors) {
  ProgramRun run;
  // posix_spawn does no search-path lookup, so only an absolute path is accepted.
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
    run.error = "not an absolute path";
    return run;
  }
  std::vector<char*> arguments;
  // posix_spawn takes non-const char pointers but does not modify the strings. `argv` must outlive
  // the spawn.
  for (const auto& a : argv) arguments.push_back(const_cast<char*>(a.c_str()));
  arguments.push_back(nullptr);
  std::string path = std::string("PATH=") + kFixedSearchPath;
  char locale[] = "LC_ALL=C";
  // The child sees only PATH and LC_ALL=C, nothing of the caller's environment.
  char* environment[] = {path.data(), locale, nullptr};

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!keepErrors)
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // A caller that ignores SIGPIPE or blocks signals must not pass that on.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  int failed = posix_spawn(&pid, arguments[0], &setup.actions, &setup.attributes, arguments.data(),
                           environment);
  if (failed != 0) {
    run.error = std::strerror(failed);
    return run;
  }
  run.started = true;
  const int64_t deadline = NowMs() + timeoutMs;
  int waitStatus = 0;
  for (;;) {
    // WNOHANG returns at once, so the loop can check the deadline between waits.
    pid_t ended = waitpid(pid, &waitStatus, WNOHANG);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) {
      // A waitpid error other than EINTR ends the run with status -1 while started stays true, so
      // Succeeded is false.
      run.status = -1;
      return run;
    }
    if (NowMs() >= deadline) {
      // The blocking waitpid after SIGKILL reaps the child so that no zombie remains. The status
      // then comes out as 137.
      kill(pid, SIGKILL);
      while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
      }
      run.timedOut = true;
      break;
    }
    usleep(10 * 1000);
  }
  run.status = ExitStatusOf(waitStatus);
  return run;
}

std::string DescribeProgramRun(const std::string& name, const ProgramRun& run, int timeoutMs) {
  if (!run.started) return name + ": not started (" + run.error + ")";
  if (run.timedOut) return name + ": killed after " + std::to_string(timeoutMs) + " ms";
  return name + ": exit " + std::to_string(run.status);
}

}  // namespace vorna
