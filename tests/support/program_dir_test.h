#pragma once
// A program directory of its own for each test, with its logs readable.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "config/paths.h"
#include "config/text_encoding.h"
#include "temp_dir.h"

namespace vorna::test {

// The text of the UTF-16LE log files in `folder` whose names start with
// `prefix` ("软件日志", "网页日志", "crash"), as UTF-8.
inline std::string ReadLogText(const std::string& folder, const std::string& prefix) {
  std::string text;
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return text;
  while (dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name.rfind(prefix, 0) != 0) continue;
    std::string bytes = ReadFileBytes(folder + name);
    std::u16string wide;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    if (!wide.empty() && wide[0] == u'\uFEFF') wide.erase(0, 1);
    text += Utf16ToUtf8(wide);
  }
  closedir(directory);
  return text;
}

// How often `part` stands in `text` (a log line that must be written once).
inline size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class ProgramDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir((dir_ / "log").c_str(), 0755);
    SetProgramDirectory(dir_.Path());
  }
  void TearDown() override { SetProgramDirectory(""); }

  // Everything written to the software and web logs so far, as UTF-8.
  std::string SoftwareLog() const { return ReadLogText(dir_ / "log/", "软件日志"); }
  std::string WebLog() const { return ReadLogText(dir_ / "log/", "网页日志"); }

  TempDir dir_;
};

}  // namespace vorna::test
