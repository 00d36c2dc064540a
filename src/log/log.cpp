/*
 * Appends records to one file per log kind and local day, named by the kind's prefix and an
 * eight-digit date under LogFolder. Each record is built in UTF-16, converted to little-endian
 * bytes and written through a fresh open in append mode, so no handle or lock is held between
 * calls. Purging walks the same folder and deletes old .txt files by their modification time.
 */
#include "log/log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "config/paths.h"

namespace vorna {
namespace {

enum class LogKind { kSoftware, kWeb, kCrash };

const char* Prefix(LogKind kind) {
  switch (kind) {
    case LogKind::kSoftware:
      return "软件日志";
    case LogKind::kWeb:
      return "网页日志";
    case LogKind::kCrash:
      return "crash";
  }
  // Not reached for the three kinds; it keeps a return on every path.
  return "";
}

struct LocalTime {
  struct tm tm;
  int milliseconds;
};

LocalTime Now() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  LocalTime now{};
  time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &now.tm);
  // tv_usec lies in 0..999999, so this gives 0..999.
  now.milliseconds = static_cast<int>(tv.tv_usec / 1000);
  return now;
}

void AppendAscii(std::u16string& out, const char* text) {
  for (; *text; ++text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
}

// Loops because write may take fewer bytes than asked. An interrupted call is retried, and any
// other error abandons the rest.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void Append(LogKind kind, const std::u16string& text) {
  LocalTime date = Now();
  char dateText[32];
  // Zero-padded month and day, so month 3 and day 5 become 03 and 05 after the four-digit year.
  snprintf(dateText, sizeof(dateText), "%d%02d%02d", date.tm.tm_year + 1900, date.tm.tm_mon + 1,
           date.tm.tm_mday);
  std::string path = LogFolder() + Prefix(kind) + dateText + ".txt";

  // Exactly one writer creates the file and writes the mark; a racing creator
  // must not truncate records that already landed.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    static const char kBom[] = {'\xFF', '\xFE'};
    bool ok = WriteAll(fd, kBom, sizeof(kBom));
    close(fd);
    // If the byte-order mark could not be written, the record is dropped too.
    if (!ok) return;
  } else if (errno != EEXIST) {
    return;
  }

  std::u16string record = text;
  AppendAscii(record, "\r\n");
  // Web records carry no timestamp line. The other kinds get one after the text, with milliseconds
  // taken from a second Now call.
  if (kind != LogKind::kWeb) {
    LocalTime t = Now();
    char line[64];
    snprintf(line, sizeof(line), "datetime:%4d/%02d/%02d %02d:%02d:%02d.%03d\r\n",
             t.tm.tm_year + 1900, t.tm.tm_mon + 1, t.tm.tm_mday, t.tm.tm_hour, t.tm.tm_min,
             t.tm.tm_sec, t.milliseconds);
    AppendAscii(record, line);
  }
  std::string bytes = Utf16ToLeBytes(record);

  // O_APPEND makes each write land at the current end of the file, even with several writers.
  fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  WriteAll(fd, bytes.data(), bytes.size());
  close(fd);
}

}  // namespace

void WriteSoftwareLog(const std::u16string& text) { Append(LogKind::kSoftware, text); }
void WriteWebLog(const std::u16string& text) { Append(LogKind::kWeb, text); }
void WriteCrashLog(const std::u16string& text) { Append(LogKind::kCrash, text); }

void PurgeOldLogsAt(int days, int64_t nowSeconds) {
  std::string folder = LogFolder();
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  // Computed in 64 bits so a large day count cannot overflow; 7 days gives 604800 seconds.
  const int64_t limit = static_cast<int64_t>(days) * 86400;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || name.size() < 4 ||
        name.compare(name.size() - 4, 4, ".txt") != 0)
      continue;
    std::string path = folder + name;
    struct stat info;
    // lstat judges a symbolic link as the link itself, and a directory whose name ends in .txt is
    // skipped.
    if (lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    // Strictly more than the limit: a file exactly `days` old is kept.
    if (nowSeconds - static_cast<int64_t>(info.st_mtime) > limit) unlink(path.c_str());
  }
  closedir(dir);
}

void PurgeOldLogs(int days) { PurgeOldLogsAt(days, static_cast<int64_t>(time(nullptr))); }

}  // namespace vorna
