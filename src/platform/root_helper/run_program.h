#pragma once
// Runs another program by absolute path, never through a shell or a search
// path, with a fixed environment and standard input and output on /dev/null.
#include <string>
#include <vector>

namespace vorna {

inline constexpr char kFixedSearchPath[] = "/usr/sbin:/usr/bin:/sbin:/bin";

struct ProgramRun {
  bool started = false;
  bool timedOut = false;  // killed when its time ran out
  int status = -1;        // exit status; 128 + signal when a signal ended it
  std::string error;      // why it did not start
  bool Succeeded() const { return started && !timedOut && status == 0; }
};

// `argv[0]` is the program's absolute path. Its standard error is ours when
// `keepErrors`, else /dev/null. Waits at most `timeoutMs`, then kills it.
ProgramRun RunProgram(const std::vector<std::string>& argv, int timeoutMs, bool keepErrors);

// A waitpid status as an exit status: 128 + signal for a signal.
int ExitStatusOf(int waitStatus);

// "ufw: exit 1", "resolvectl: killed after 5000 ms", "ufw: not started (...)".
std::string DescribeProgramRun(const std::string& name, const ProgramRun& run, int timeoutMs);

}  // namespace vorna
