#pragma once
// Gathers one chunk from a line that delivers it in pieces, within a time
// limit. The line is behind ChunkSource so the assembly can be driven by a
// test or a fuzzer as well as by a serial port.
#include <sys/types.h>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "devices/serial/scale_frame.h"

namespace vorna {

class ChunkSource {
 public:
  enum class Wait { kReadable, kTimeout, kInterrupted, kHangUp, kStop };
  virtual ~ChunkSource() = default;
  // Waits at most `timeoutMs` for bytes (or a hang-up, or the stop signal).
  virtual Wait WaitReadable(int timeoutMs) = 0;
  // As read(2): bytes read, 0 at the end of the line, -1 with errno.
  virtual ssize_t Read(uint8_t* into, size_t room) = 0;
};

enum class ChunkRead {
  kFull,     // all 44 bytes arrived
  kShort,    // the time ran out first (a scale switched off)
  kFailed,   // hang-up, line error or end of the line
  kStopped,  // the stop signal came
};

// Reads into `chunk` until it is full or `deadline` passes. Bytes that did not
// arrive stay as they were (the caller zeroes the chunk).
ChunkRead ReadChunk(ChunkSource& source, ScaleChunk& chunk,
                    std::chrono::steady_clock::time_point deadline);

}  // namespace vorna
