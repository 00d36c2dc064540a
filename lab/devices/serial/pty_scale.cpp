#include "pty_scale.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/serial_ports.h"
#include "virtual_scale.h"

namespace vorna::lab {
namespace {

// The entry as last read; a rename gives a new inode, so a change is seen by stat.
class EntryWatch {
 public:
  EntryWatch(std::string path, pid_t self) : path_(std::move(path)), self_(self) {}

  // False when the entry is gone or belongs to another process now.
  bool Refresh(ScaleSettings& settings) {
    struct stat info;
    if (stat(path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (info.st_ino == inode_ && info.st_mtim.tv_sec == modified_.tv_sec &&
        info.st_mtim.tv_nsec == modified_.tv_nsec)
      return true;
    std::ifstream file(path_, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string name = path_.substr(path_.rfind('/') + 1);
    std::optional<LabSerialEntry> entry = ParseLabSerialEntry(name, text);
    if (!entry || entry->pid != self_) return false;
    if (std::optional<ScaleSettings> loaded = LoadScaleSettings(*entry)) settings = *loaded;
    inode_ = info.st_ino;
    modified_ = info.st_mtim;
    return true;
  }

 private:
  std::string path_;
  pid_t self_;
  ino_t inode_ = 0;
  timespec modified_{};
};

void Advance(timespec& at, long nanoseconds) {
  at.tv_nsec += nanoseconds;
  while (at.tv_nsec >= 1'000'000'000) {
    at.tv_nsec -= 1'000'000'000;
    ++at.tv_sec;
  }
}

}  // namespace

std::optional<PseudoTerminal> OpenScaleTerminal(std::string& error) {
  PseudoTerminal terminal;
  terminal.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char slave[128];
  if (terminal.master < 0 || grantpt(terminal.master) != 0 || unlockpt(terminal.master) != 0 ||
      ptsname_r(terminal.master, slave, sizeof(slave)) != 0 ||
      fcntl(terminal.master, F_SETFL, O_NONBLOCK) != 0) {
    error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
    if (terminal.master >= 0) close(terminal.master);
    return std::nullopt;
  }
  terminal.slavePath = slave;
  // Settings made through a slave descriptor stay while the master is open.
  int fd = open(slave, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios settings;
  bool raw = fd >= 0 && tcgetattr(fd, &settings) == 0;
  if (raw) {
    cfmakeraw(&settings);
    raw = tcsetattr(fd, TCSANOW, &settings) == 0;
  }
  if (fd >= 0) close(fd);
  if (!raw) {
    error = "cannot set " + terminal.slavePath + " raw: " + std::strerror(errno);
    close(terminal.master);
    return std::nullopt;
  }
  return terminal;
}

void RunVirtualScale(int master, const std::string& entryPath, pid_t self,
                     const volatile std::sig_atomic_t& stop) {
  EntryWatch watch(entryPath, self);
  ScaleSettings settings;
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  while (stop == 0 && watch.Refresh(settings)) {
    std::string bytes;
    if (settings.sends == ScaleSends::kReadings) bytes = FormatScaleRecord(settings);
    if (settings.sends == ScaleSends::kNoise) bytes = NoiseRecord();
    // A full buffer (nobody reading) or no reader at all: the record is lost,
    // as on a real line.
    if (!bytes.empty()) {
      [[maybe_unused]] ssize_t sent = write(master, bytes.data(), bytes.size());
    }
    Advance(next, kRecordIntervalNs);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > next.tv_sec + 1) next = now;  // after a suspend, no burst
    while (stop == 0 && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
    }
  }
}

}  // namespace vorna::lab
