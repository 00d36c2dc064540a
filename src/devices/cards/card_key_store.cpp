/*
 * Reads and replaces the 512-byte card key store file, with a small descriptor holder closing
 * whatever either function opens. Reading opens the path without following a final link or waiting
 * on a pipe. It then checks the opened file itself: it must be regular, carry no group or other
 * permission bits and be exactly 512 bytes. Writing makes the folder, writes a private sibling,
 * syncs and closes it, renames it over the path, then syncs the folder. Each failure returns at
 * once with a one-line `problem`.
 */
#include "devices/cards/card_key_store.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vorna {
namespace {

// Owns one descriptor and closes it when the holder goes, unless it is negative, so every early
// return below closes what it opened.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, for the error a late write-back may report.
  bool closeNow() {
    // Marked closed before close() runs, so the destructor never closes the same number again,
    // even when close fails.
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

// Loops until every byte is out: a partial write advances the pointer, an interrupted one is
// retried, and an error or a zero-byte write gives false.
bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Only the permission bits, as four octal digits: mode 0100644 gives "0644", and eight chars hold
// that and the terminator.
std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::optional<KeyStoreBytes> ReadCardKeyStore(const std::string& path, std::string& problem) {
  if (path.empty()) {
    problem = "card key store: no user data folder";
    return std::nullopt;
  }
  // Not followed through a link, and never waiting on a pipe put in its place.
  FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (file.get() < 0) {
    problem = "card key store " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    problem = "card key store " + path + ": not a regular file";
    return std::nullopt;
  }
  // Any group or other bit refuses the file: 0600 and 0400 pass, 0640 does not.
  if ((info.st_mode & 077) != 0) {
    problem = "card key store " + path + " refused: mode " + Octal(info.st_mode) +
              " lets other users at it (chmod 600)";
    return std::nullopt;
  }
  KeyStoreBytes bytes{};
  // The size must be exactly 512, and one pread from offset 0 must return all of it; a short read
  // counts as a wrong size.
  if (info.st_size != static_cast<off_t>(bytes.size()) ||
      pread(file.get(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    problem = "card key store " + path + ": not " + std::to_string(bytes.size()) + " bytes";
    return std::nullopt;
  }
  return bytes;
}

bool WriteCardKeyStore(const std::string& path, const KeyStoreBytes& bytes, std::string& problem) {
  const size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos) {
    problem = "card key store: no user data folder";
    return false;
  }
  // The folder keeps its trailing slash: "/d/store" gives "/d/".
  const std::string folder = path.substr(0, slash + 1);
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    problem = "cannot make " + folder + ": " + std::strerror(errno);
    return false;
  }
  // A sibling made 0600 from the start, flushed, then renamed over the old file.
  std::string sibling = path + ".XXXXXX";
  FileDescriptor file(mkostemp(sibling.data(), O_CLOEXEC));
  if (file.get() < 0) {
    problem = "cannot write in " + folder + ": " + std::strerror(errno);
    return false;
  }
  const bool written = fchmod(file.get(), 0600) == 0 &&
                       WriteAll(file.get(), bytes.data(), bytes.size()) && fsync(file.get()) == 0;
  // closeNow runs first, so the sibling is closed even when a step before it failed; any failure
  // removes the sibling and leaves the old file in place.
  if (!file.closeNow() || !written || rename(sibling.c_str(), path.c_str()) != 0) {
    problem = "cannot write " + path + ": " + std::strerror(errno);
    unlink(sibling.c_str());
    return false;
  }
  // Syncing the folder makes the rename itself durable; its failure is not reported.
  FileDescriptor directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) fsync(directory.get());
  return true;
}

}  // namespace vorna
