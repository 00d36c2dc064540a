// The package as built, before anyone installs it: every program and library
// of the build's program directory is in /usr/lib/vorna-client (a new target
// without its install line fails here), beside the files around it, the two
// links and the conffiles.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "package_paths.h"
#include "temp_dir.h"

namespace vorna::test {
namespace {

// Developer tools that stay out of the package.
const std::set<std::string> kNotPackaged = {"vorna-demo-service"};

bool IsElf(const std::filesystem::path& path) {
  return ReadFileBytes(path).compare(0, 4,
                                     "\x7f"
                                     "ELF") == 0;
}

// Paths in the package ("/usr/bin/vorna-client"), links with their target.
std::set<std::string> Contents(std::set<std::string>* links) {
  std::set<std::string> paths;
  std::istringstream lines(CommandOutput("dpkg-deb --contents '" VORNA_PACKAGE_FILE "'"));
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(" ./");
    if (at == std::string::npos) continue;
    std::string path = line.substr(at + 2);
    const size_t arrow = path.find(" -> ");
    if (arrow != std::string::npos) {
      links->insert(path);
      path.resize(arrow);
    }
    paths.insert(path);
  }
  return paths;
}

TEST(PackageContents, TheProgramDirectoryAndEverythingAroundIt) {
  ASSERT_TRUE(FileExists(VORNA_PACKAGE_FILE)) << "the PackageBuild test makes it";
  std::set<std::string> links;
  const std::set<std::string> paths = Contents(&links);

  namespace fs = std::filesystem;
  int programs = 0;
  for (const auto& entry : fs::recursive_directory_iterator(VORNA_PROGRAM_DIR)) {
    const std::string name = entry.path().filename();
    if (!entry.is_regular_file() || !IsElf(entry.path()) || kNotPackaged.count(name)) continue;
    ++programs;
    const std::string relative = fs::relative(entry.path(), VORNA_PROGRAM_DIR);
    EXPECT_TRUE(paths.count(kInstalledProgramDir + relative)) << relative << " is not packaged";
  }
  EXPECT_GE(programs, 10);
  for (const std::string& name : kNotPackaged)
    EXPECT_FALSE(paths.count(kInstalledProgramDir + name)) << name;
  for (const std::string& path : PackagedPaths()) EXPECT_TRUE(paths.count(path)) << path;
  EXPECT_TRUE(links.count("/usr/bin/vorna-client -> ../lib/vorna-client/vorna-client"));
  EXPECT_TRUE(
      links.count(kInstalledProgramDir + "deployment.ini -> /etc/vorna-client/deployment.ini"));

  std::string conffiles = CommandOutput("dpkg-deb --info '" VORNA_PACKAGE_FILE "' conffiles");
  for (const std::string& file : kConffiles)
    EXPECT_NE(conffiles.find(file + "\n"), std::string::npos) << conffiles;
}

}  // namespace
}  // namespace vorna::test
