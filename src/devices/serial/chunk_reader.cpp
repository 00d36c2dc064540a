/*
 * Fills a fixed-size chunk from a ChunkSource by alternating a bounded wait with a read into
 * whatever room is left, until the chunk is full, the deadline passes, the source hangs up or
 * fails, or the stop signal arrives.
 */
#include "devices/serial/chunk_reader.h"

#include <algorithm>
#include <cerrno>

namespace vorna {

ChunkRead ReadChunk(ChunkSource& source, ScaleChunk& chunk,
                    std::chrono::steady_clock::time_point deadline) {
  using std::chrono::milliseconds;
  // Bytes already in the chunk; each read appends at this offset, so the pieces land in arrival
  // order.
  size_t have = 0;
  while (have < chunk.size()) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return ChunkRead::kShort;
    // Rounded up, so the wait never ends before the deadline.
    const auto waitMs = std::min<long long>(std::chrono::ceil<milliseconds>(left).count(), 60000);
    switch (source.WaitReadable(static_cast<int>(waitMs))) {
      case ChunkSource::Wait::kStop:
        return ChunkRead::kStopped;
      case ChunkSource::Wait::kHangUp:
        return ChunkRead::kFailed;
      case ChunkSource::Wait::kTimeout:
        return ChunkRead::kShort;
      case ChunkSource::Wait::kInterrupted:
        // Retried against the same deadline, so interruptions never lengthen the total wait.
        continue;
      case ChunkSource::Wait::kReadable:
        break;
    }
    const size_t room = chunk.size() - have;
    const ssize_t got = source.Read(chunk.data() + have, room);
    // The line may report readable yet have nothing to give; go back to waiting.
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero is the end of the line; a count above `room` would run past the chunk.
    if (got <= 0 || static_cast<size_t>(got) > room) return ChunkRead::kFailed;
    have += static_cast<size_t>(got);
  }
  return ChunkRead::kFull;
}

}  // namespace vorna
