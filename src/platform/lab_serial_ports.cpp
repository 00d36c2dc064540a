// The device lab's virtual serial ports: one small key=value file per port.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/device_lab.h"
#include "platform/serial_ports.h"

namespace vorna {
namespace {

constexpr const char* kRequiredKeys[] = {"node", "driver", "com", "pid"};

std::optional<long> WholeNumber(const std::string& text) {
  long value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
  return value;
}

// kill(pid, 0) also answers for a zombie, whose port is gone with its files.
bool ProcessRunning(pid_t pid) {
  if (pid <= 0) return false;
  if (kill(pid, 0) != 0 && errno != EPERM) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;  // no /proc to ask: trust kill
  const size_t name = line.rfind(')');
  if (name == std::string::npos || name + 2 >= line.size()) return true;
  const char state = line[name + 2];
  return state != 'Z' && state != 'X';
}

// A lab file is a few lines; a FIFO or a big file put there is not an entry
// and must not stall the page.
bool ReadSmallFile(const std::string& path, std::string& text) {
  constexpr size_t kLimit = 4096;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info;
  bool ok =
      fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<size_t>(info.st_size) <= kLimit;
  char buffer[kLimit + 1];
  size_t have = 0;
  while (ok && have <= kLimit) {
    ssize_t n = read(fd, buffer + have, sizeof(buffer) - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  close(fd);
  if (!ok || have > kLimit) return false;
  text.assign(buffer, have);
  return true;
}

}  // namespace

std::string DeviceLabSerialFolder() { return DeviceLabFolder() + "serial/"; }

bool ValidLabSerialName(std::string_view name) {
  return !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

std::string FormatLabSerialEntry(const LabSerialEntry& entry) {
  std::string text = "node=" + entry.devnode + "\ndriver=" + entry.driver +
                     "\ncom=" + std::to_string(entry.com) + "\npid=" + std::to_string(entry.pid) +
                     "\n";
  for (const auto& [key, value] : entry.more) text += key + "=" + value + "\n";
  return text;
}

std::optional<LabSerialEntry> ParseLabSerialEntry(const std::string& name,
                                                  const std::string& text) {
  if (!ValidLabSerialName(name)) return std::nullopt;
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  for (const char* key : kRequiredKeys)
    if (values.count(key) == 0) return std::nullopt;
  std::optional<long> com = WholeNumber(values["com"]);
  std::optional<long> pid = WholeNumber(values["pid"]);
  if (!com || !pid || *pid <= 0 || *pid > 0x3FFFFFFF || values["node"].empty()) return std::nullopt;
  LabSerialEntry entry;
  entry.name = name;
  entry.devnode = values["node"];
  entry.driver = values["driver"];
  entry.com = *com >= 1 && *com <= kMaxComNumber ? static_cast<int>(*com) : 0;
  entry.pid = static_cast<pid_t>(*pid);
  for (const char* key : kRequiredKeys) values.erase(key);
  entry.more = std::move(values);
  return entry;
}

std::vector<LabSerialEntry> ReadLabSerialEntries() {
  const std::string folder = DeviceLabSerialFolder();
  std::vector<std::string> names;
  if (DIR* directory = opendir(folder.c_str())) {
    std::unique_ptr<DIR, int (*)(DIR*)> closer(directory, closedir);
    // Temporary siblings of a file being replaced carry a '.', so they are skipped too.
    while (dirent* item = readdir(directory))
      if (ValidLabSerialName(item->d_name)) names.push_back(item->d_name);
  }
  std::sort(names.begin(), names.end());
  std::vector<LabSerialEntry> entries;
  for (const std::string& name : names) {
    std::string text;
    if (!ReadSmallFile(folder + name, text)) continue;
    if (std::optional<LabSerialEntry> entry = ParseLabSerialEntry(name, text))
      entries.push_back(std::move(*entry));
  }
  return entries;
}

bool LabSerialEntryLive(const LabSerialEntry& entry) {
  // A lab port is a pseudo-terminal; any other device a file might name (a
  // disk, a watchdog) is never opened as a scale.
  constexpr unsigned kFirstPtySlaveMajor = 136, kLastPtySlaveMajor = 143;
  struct stat info;
  return stat(entry.devnode.c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
         major(info.st_rdev) >= kFirstPtySlaveMajor && major(info.st_rdev) <= kLastPtySlaveMajor &&
         ProcessRunning(entry.pid);
}

}  // namespace vorna
