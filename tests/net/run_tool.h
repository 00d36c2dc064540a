#pragma once
// Runs one of our programs with the given arguments and keeps what it wrote.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "net_sandbox.h"

namespace vorna::test {

struct ToolRun {
  int status = -1;
  std::string out, err;
  std::string FirstErrorLine() const { return err.substr(0, err.find('\n')); }
};

inline std::string ReadAllOf(int fd) {
  std::string text;
  char buffer[65536];
  ssize_t n;
  for (off_t at = 0; (n = pread(fd, buffer, sizeof(buffer), at)) > 0; at += n)
    text.append(buffer, static_cast<size_t>(n));
  return text;
}

// `argv[0]` is the program's path; `asNobody` drops to the user and group
// nobody first.
inline ToolRun RunTool(std::vector<std::string> argv, bool asNobody = false) {
  ToolRun run;
  const int out = memfd_create("tool-out", MFD_CLOEXEC),
            err = memfd_create("tool-err", MFD_CLOEXEC);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (asNobody && !DropToNobody()) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  run.out = ReadAllOf(out);
  run.err = ReadAllOf(err);
  close(out);
  close(err);
  return run;
}

}  // namespace vorna::test
