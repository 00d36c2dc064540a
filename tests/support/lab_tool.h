#pragma once
// vorna-lab from the build's program directory, run on the device lab that
// $VORNA_DEVICE_LAB names.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vorna::test {

struct LabRun {
  int status = -1;
  std::string out;  // standard output and error together
};

inline LabRun RunVornaLab(const std::string& args) {
  LabRun run;
  FILE* pipe =
      popen((std::string(VORNA_PROGRAM_DIR) + "/vorna-lab " + args + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Commands that must succeed.
inline void RunVornaLabOk(const std::vector<std::string>& commands) {
  for (const std::string& command : commands) {
    const LabRun run = RunVornaLab(command);
    ASSERT_EQ(run.status, 0) << command << ": " << run.out;
  }
}

}  // namespace vorna::test
