/*
 * Locates the device lab folder, serialises lab changes between processes with an advisory file
 * lock, and replaces lab files through a temporary sibling and a rename. A caller holds a
 * DeviceLabLock across its read, change and WriteLabFile, so another process's write cannot slip
 * in between. The lock and the writes share only the folder path that DeviceLabFolder derives.
 */
#include "platform/device_lab.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vorna {
namespace {

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  return folder;
}

// Loops over partial writes and retries on EINTR; a write of zero bytes counts as a failure, so
// the loop cannot spin.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string DeviceLabFolder() {
  const char* fromEnvironment = std::getenv("VORNA_DEVICE_LAB");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return WithSlash(fromEnvironment);
  return WithSlash(std::string(g_get_user_data_dir()) + "/vorna-device-lab");
}

DeviceLabLock::DeviceLabLock() {
  const std::string folder = DeviceLabFolder();
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) return;
  fd_ = open((folder + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return;
  // Blocks until the other holder closes its descriptor; any error other than EINTR leaves the
  // object unheld.
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    close(fd_);
    fd_ = -1;
    return;
  }
}

DeviceLabLock::~DeviceLabLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
}

bool WriteLabFile(const std::string& path, const std::string& bytes, LabWrite mode) {
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 &&
      g_mkdir_with_parents(path.substr(0, slash).c_str(), 0755) != 0)
    return false;
  std::string sibling = path + ".XXXXXX";
  // The random suffix keeps the sibling in the same folder, so the rename stays on one file system
  // and replaces the file in one step.
  int fd = mkostemp(sibling.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // mkostemp creates the file with mode 0600; fchmod widens it to 0644.
  bool written = fchmod(fd, 0644) == 0 && WriteAll(fd, bytes) &&
                 (mode == LabWrite::kWorkingState || fsync(fd) == 0);
  written = close(fd) == 0 && written;
  // A close error counts as a failed write, and the sibling is removed on every failure.
  if (!written || rename(sibling.c_str(), path.c_str()) != 0) {
    unlink(sibling.c_str());
    return false;
  }
  return true;
}

}  // namespace vorna
