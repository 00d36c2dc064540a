#include "devices/serial/scale_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace vorna {
namespace {

bool ApplySettings(int fd) {
  termios settings;
  if (tcgetattr(fd, &settings) != 0) return false;
  cfmakeraw(&settings);
  if (cfsetispeed(&settings, B9600) != 0 || cfsetospeed(&settings, B9600) != 0) return false;
  settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &settings) != 0) return false;
  // Opening raised DTR and RTS; the scale wants them low. A line without
  // modem-control lines (a pseudo-terminal) has nothing to lower.
  int lines = TIOCM_DTR | TIOCM_RTS;
  return ioctl(fd, TIOCMBIC, &lines) == 0 || errno == ENOTTY || errno == EINVAL;
}

}  // namespace

LineOpen ScaleLine::Open(const std::string& devnode) {
  Close();
  // Non-blocking, or a line without CLOCAL would hold the open until carrier
  // detect, and the stop at exit could not reach it. It stays non-blocking:
  // reads wait in poll().
  int fd = open(devnode.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return LineOpen::kNotOpened;
  struct stat info;
  // No sharing: another program's lock, or its exclusive mode, keeps us out.
  if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return LineOpen::kNotOpened;
  }
  fd_ = fd;
  // Only root gets past another program's exclusive mode; then it stays theirs.
  int alreadyExclusive = 0;
  if (ioctl(fd_, TIOCGEXCL, &alreadyExclusive) != 0 || alreadyExclusive == 0)
    ownsExclusive_ = ioctl(fd_, TIOCEXCL) == 0;
  if (!ApplySettings(fd_)) {
    Close();
    return LineOpen::kSettingsFailed;
  }
  return LineOpen::kOpened;
}

void ScaleLine::Close() {
  if (fd_ < 0) return;
  // Exclusive mode outlives our descriptor on a line that others keep open
  // (a lab port): give it up so the next open, ours included, gets in.
  if (ownsExclusive_) ioctl(fd_, TIOCNXCL);
  close(fd_);
  fd_ = -1;
  ownsExclusive_ = false;
}

void ScaleLine::Flush() {
  if (fd_ >= 0) tcflush(fd_, TCIOFLUSH);
}

ChunkSource::Wait PollChunkSource::WaitReadable(int timeoutMs) {
  pollfd fds[2] = {{lineFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
  const int ready = poll(fds, 2, timeoutMs);
  if (ready < 0) return errno == EINTR ? Wait::kInterrupted : Wait::kHangUp;
  if (ready == 0) return Wait::kTimeout;
  if (fds[1].revents != 0) return Wait::kStop;
  if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return Wait::kHangUp;
  return Wait::kReadable;
}

ssize_t PollChunkSource::Read(uint8_t* into, size_t room) { return read(lineFd_, into, room); }

}  // namespace vorna
