#pragma once
// The scale's serial line: a tty opened for this process alone and set to
// 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control, raw.
#include <string>

#include "devices/serial/chunk_reader.h"

namespace vorna {

enum class LineOpen { kOpened, kNotOpened, kSettingsFailed };

class ScaleLine {
 public:
  ScaleLine() = default;
  ~ScaleLine() { Close(); }
  ScaleLine(const ScaleLine&) = delete;
  ScaleLine& operator=(const ScaleLine&) = delete;

  // kNotOpened also when another program holds the line.
  LineOpen Open(const std::string& devnode);
  void Close();
  // Drops what arrived before and what waits to be sent.
  void Flush();
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool ownsExclusive_ = false;
};

// The line's bytes through poll(), which also watches `stopFd` (readable = stop).
class PollChunkSource : public ChunkSource {
 public:
  PollChunkSource(int lineFd, int stopFd) : lineFd_(lineFd), stopFd_(stopFd) {}
  Wait WaitReadable(int timeoutMs) override;
  ssize_t Read(uint8_t* into, size_t room) override;

 private:
  int lineFd_, stopFd_;
};

}  // namespace vorna
