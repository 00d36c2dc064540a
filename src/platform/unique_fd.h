/*
 * Owns one file descriptor and closes it on destruction or Reset. A move hands the descriptor
 * over, and Release gives it up without closing it.
 */
#pragma once
// A file descriptor that closes itself.
#include <unistd.h>

namespace vorna {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  // A self-move is skipped, since Reset would otherwise close the descriptor that is about to be
  // kept.
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  int Get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace vorna
