/*
 * Replaces a file so readers see either the old contents or the new ones. The file is read whole
 * through its resolved path and passed to the caller's change function. Only a result that differs
 * from the normalized old text is written: first to a hidden sibling, which is flushed and renamed
 * over the target. When the rename fails with EBUSY, as for a mount point, the file is overwritten
 * in place, and the old bytes are written back if that fails.
 */
#include "platform/root_helper/hosts_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/root_helper/host_rules.h"

namespace vorna {
namespace {

// Owns one descriptor. Reset returns close's result so that a failed close of a written file can
// still be reported.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Reset() {
    int result = fd_ >= 0 ? close(fd_) : 0;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// The message's first line is the log text and the detail follows on the next line.
HostsRewrite Failure(const char* logText, const std::string& detail) {
  HostsRewrite result;
  result.exitCode = kHostsFileFailed;
  result.message = std::string(logText) + "\n" + detail;
  return result;
}

// Reads errno at the moment it is called, so it has to come straight after the call that failed.
std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteAllAt(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // pwrite at an absolute offset ignores the file position, so a later call on the same
    // descriptor starts again at byte 0. RewriteInPlace relies on this to write the old bytes
    // back.
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buffer, static_cast<size_t>(n));
    // Stops at most one buffer past the limit, for example at 4 MiB plus up to 64 KiB, without
    // reading the rest.
    if (bytes.size() > kMaxHostsFileSize) return true;  // the caller refuses it
  }
}

// Writes over the file itself: for a file that is a mount point (bind-mounted
// into a container, say), which cannot be renamed over.
bool RewriteInPlace(const std::string& target, const std::string& bytes, const std::string& old,
                    std::string& detail) {
  Fd fd(open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.Valid()) {
    detail = Reason(target);
    return false;
  }
  if (WriteAllAt(fd.Get(), bytes) && ftruncate(fd.Get(), static_cast<off_t>(bytes.size())) == 0 &&
      fsync(fd.Get()) == 0)
    return true;
  detail = Reason(target);
  // Put the old bytes back rather than leave half a file.
  if (WriteAllAt(fd.Get(), old)) {
    if (ftruncate(fd.Get(), static_cast<off_t>(old.size())) != 0)
      detail += " (old size not restored)";
    fsync(fd.Get());
  }
  return false;
}

}  // namespace

HostsRewrite RewriteHostsFile(const std::string& path,
                              const std::function<std::string(std::string_view)>& change) {
  // realpath resolves symbolic links so the new file replaces the real file, not the link.
  // O_NOFOLLOW below then refuses a final component that is a link.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return Failure("open file fail 1", Reason(path));
  const std::string target = resolved.get();

  Fd input(open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!input.Valid()) return Failure("open file fail 1", Reason(target));
  struct stat old {};
  if (fstat(input.Get(), &old) != 0) return Failure("read file error 1", Reason(target));
  if (!S_ISREG(old.st_mode)) return Failure("open file fail 1", target + ": not a regular file");
  std::string oldBytes;
  if (!ReadAll(input.Get(), oldBytes)) return Failure("read file error 1", Reason(target));
  if (oldBytes.size() > kMaxHostsFileSize)
    return Failure("read file error 1", target + ": larger than 4 MiB");
  input.Reset();

  const std::string bytes = change(oldBytes);
  HostsRewrite result;
  // The old text is compared in the form it would be written back. A file that differs only by a
  // missing final line feed or by trailing blank lines is therefore left untouched.
  if (bytes == NormalizedHostsText(oldBytes)) return result;  // nothing to write

  // The sibling sits in the same folder, so the rename stays on one file system. For /etc/hosts
  // the folder is /etc/ and the template is /etc/.hosts.vorna-XXXXXX.
  const std::string folder = target.substr(0, target.rfind('/') + 1);
  std::string sibling = folder + ".hosts.vorna-XXXXXX";
  Fd output(mkostemp(sibling.data(), O_CLOEXEC));
  if (!output.Valid()) return Failure("write open fail 1", Reason(folder));
  // mkostemp creates the file for its owner only. It gets the old owner, group and permission bits
  // before any bytes go in; & 07777 drops the file-type bits of st_mode.
  bool written = fchown(output.Get(), old.st_uid, old.st_gid) == 0 &&
                 fchmod(output.Get(), old.st_mode & 07777) == 0 &&
                 WriteAllAt(output.Get(), bytes) && fsync(output.Get()) == 0;
  std::string detail = written ? "" : Reason(sibling);
  // A close error after an otherwise successful write still counts as a failure.
  if (output.Reset() != 0 && written) {
    written = false;
    detail = Reason(sibling);
  }
  if (written && rename(sibling.c_str(), target.c_str()) != 0) {
    written = false;
    detail = Reason(target);
    // rename reports EBUSY for a target that is a mount point. The unused sibling is removed
    // before the file is written in place.
    if (errno == EBUSY) {
      unlink(sibling.c_str());
      if (!RewriteInPlace(target, bytes, oldBytes, detail))
        return Failure("write open fail 1", detail);
      result.changed = result.inPlace = true;
      result.message = target + " is a mount point: rewritten in place";
      return result;
    }
  }
  if (!written) {
    unlink(sibling.c_str());
    return Failure("write open fail 1", detail);
  }
  // The rename itself is on disk only once the folder is.
  Fd directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder that cannot be opened or flushed is not reported, because the file itself has already
  // been replaced.
  if (directory.Valid()) fsync(directory.Get());
  result.changed = true;
  return result;
}

}  // namespace vorna
