// Fuzz entry for the scale's chunks. The first byte picks the path: even, the
// next 44 bytes (zero-filled) are one chunk for ParseFrame; odd, the rest is a
// script by which a line delivers pieces, waits and errors to ReadChunk, and
// the chunk it assembles is parsed. Any broken rule aborts.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "devices/serial/chunk_reader.h"
#include "devices/serial/scale_frame.h"

namespace {

using vorna::ChunkRead;
using vorna::ChunkSource;
using vorna::kScaleChunkSize;

// Aborting turns any broken rule into a crash that the fuzzer records, along with the input that
// caused it.
void Fail(const char* what) {
  std::fprintf(stderr, "scale fuzz: %s\n", what);
  std::abort();
}

// Printable ASCII from space to tilde.
bool Printable(char c) { return c >= 0x20 && c <= 0x7E; }

// A parsed value must fit its field, include a decimal point, and hold only printable bytes.
void CheckText(const std::string& text, size_t limit) {
  if (text.size() > limit) Fail("a value is longer than its field");
  if (text.find('.') == std::string::npos) Fail("a value without its point");
  for (char c : text)
    if (!Printable(c)) Fail("a value holds a byte that is not printable");
}

// Parses a copy of exactly 44 bytes on the heap, so a read past it is caught.
void CheckParse(const uint8_t* bytes) {
  // A heap block of exactly the chunk size, so an address sanitizer flags any read past byte 43.
  auto chunk = std::make_unique<uint8_t[]>(kScaleChunkSize);
  std::memcpy(chunk.get(), bytes, kScaleChunkSize);
  // Each sentinel starts with a non-printable byte, so a successful parse cannot leave one in
  // place unnoticed.
  const vorna::ScaleValues before{"\x01w", "\x01p", "\x01t"};
  vorna::ScaleValues values = before;
  const bool parsed = vorna::ParseFrame(
      std::span<const uint8_t, kScaleChunkSize>(chunk.get(), kScaleChunkSize), values);
  if (!parsed) {
    if (!(values == before)) Fail("a failed parse changed the values");
    return;
  }
  bool start = false;
  // A record must start with LF CR at some position 0 to kLastRecordStart. The i + 1 lookup stays
  // inside the 44 bytes.
  for (size_t i = 0; i <= vorna::kLastRecordStart; ++i)
    start |= bytes[i] == 0x0A && bytes[i + 1] == 0x0D;
  if (!start) Fail("parsed without LF CR in the first 23 positions");
  // The limits are whole digits plus the point plus decimals: 6 for weight, 6 for price and 7 for
  // total.
  CheckText(values.weight, 2 + 1 + 3);
  CheckText(values.price, 3 + 1 + 2);
  CheckText(values.total, 4 + 1 + 2);
}

// Plays the script; keeps what it delivered and checks where it was asked to write.
class ScriptLine : public ChunkSource {
 public:
  ScriptLine(const uint8_t* script, size_t size, const vorna::ScaleChunk& chunk)
      : at_(script), end_(script + size), chunk_(chunk) {}

  // The low three bits of the next script byte decide the wait. 5 is an interruption that uses up
  // the byte. 6 is a hang-up that ends the line. Any other value is readable and leaves the byte
  // for Read.
  Wait WaitReadable(int) override {
    if (at_ == end_ || ended_) return Wait::kTimeout;
    switch (*at_ % 8) {
      case 5:
        ++at_;
        return Wait::kInterrupted;
      case 6:
        ended_ = true;
        return Wait::kHangUp;
      default:
        return Wait::kReadable;
    }
  }

  ssize_t Read(uint8_t* into, size_t room) override {
    if (into < chunk_.data() || room == 0 || into + room > chunk_.data() + chunk_.size())
      Fail("asked to read outside the chunk");
    // The op byte is used up here. 3 and 4 give retryable errors and 7 ends the line. Any other
    // value is a piece whose length is the high five bits plus one. For example, op 72 gives 72 %
    // 8 = 0 and 72 >> 3 = 9, so a 10-byte piece.
    const uint8_t op = *at_++;
    switch (op % 8) {
      case 3:
        errno = EINTR;
        return -1;
      case 4:
        errno = EAGAIN;
        return -1;
      case 7:
        ended_ = true;
        return 0;
      default:
        break;
    }
    // The piece is also capped by the room ReadChunk offers and by what is left of the script.
    size_t length =
        std::min<size_t>({static_cast<size_t>(op >> 3) + 1, room, static_cast<size_t>(end_ - at_)});
    // An op byte at the very end of the script has no bytes to deliver, so it reads as end of
    // line.
    if (length == 0) {
      ended_ = true;
      return 0;
    }
    std::memcpy(into, at_, length);
    // Records every byte handed out, so the assembled chunk can be compared with it later.
    delivered_.append(reinterpret_cast<const char*>(at_), length);
    at_ += length;
    return static_cast<ssize_t>(length);
  }

  bool Ended() const { return ended_; }
  const std::string& Delivered() const { return delivered_; }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
  const vorna::ScaleChunk& chunk_;
  std::string delivered_;
  bool ended_ = false;
};

void CheckAssembly(const uint8_t* script, size_t size) {
  vorna::ScaleChunk chunk{};
  ScriptLine line(script, size, chunk);
  const ChunkRead read =
      vorna::ReadChunk(line, chunk, std::chrono::steady_clock::now() + std::chrono::seconds(10));
  const std::string& delivered = line.Delivered();
  // The chunk must start with exactly the delivered bytes, in order.
  if (std::memcmp(chunk.data(), delivered.data(), delivered.size()) != 0)
    Fail("the chunk differs from the bytes delivered");
  for (size_t i = delivered.size(); i < chunk.size(); ++i)
    if (chunk[i] != 0) Fail("bytes nobody delivered");
  const bool full = delivered.size() == kScaleChunkSize;
  // Full must come exactly when 44 bytes were delivered.
  if ((read == ChunkRead::kFull) != full) Fail("full without 44 bytes, or 44 bytes not full");
  // A short assembly may be reported as failed only after a hang-up or an end of line.
  if (!full && read == ChunkRead::kFailed && !line.Ended()) Fail("failed without a failure");
  // The script has no way to signal a stop, so a stopped result is always wrong here.
  if (read == ChunkRead::kStopped) Fail("stopped without a stop");
  CheckParse(chunk.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // An even first byte selects a raw chunk for ParseFrame; an odd one selects an assembly script.
  if (data[0] % 2 == 0) {
    uint8_t chunk[kScaleChunkSize] = {};
    // Inputs shorter than a chunk leave the remaining bytes zero.
    std::memcpy(chunk, data + 1, std::min(size - 1, kScaleChunkSize));
    CheckParse(chunk);
  } else {
    CheckAssembly(data + 1, size - 1);
  }
  return 0;
}
