#pragma once
// vorna-lab from the build's program directory, run on the device lab that
// $VORNA_DEVICE_LAB names.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"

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

// vorna-lab refuses ARGS in one line naming `problem`, with exit `status`.
inline void ExpectRefused(const std::string& args, int status, const std::string& problem) {
  SCOPED_TRACE(args);
  const LabRun run = RunVornaLab(args);
  EXPECT_EQ(run.status, status);
  EXPECT_EQ(run.out.rfind("vorna-lab: ", 0), 0u) << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
  EXPECT_NE(run.out.find(problem), std::string::npos) << run.out;
}

// Every file of a lab folder but its lock, by path: to see that nothing changed.
inline std::map<std::string, std::string> LabFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().filename() != ".lock")
      files[entry.path().string()] = ReadFileBytes(entry.path().string());
  return files;
}

}  // namespace vorna::test
