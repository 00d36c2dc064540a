// The scale's chunks, byte by byte; the chunk assembly from pieces; the state
// a run of chunks gives.
#include "devices/serial/scale_frame.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>

#include "devices/serial/chunk_reader.h"
#include "devices/serial/electronic_scale.h"

namespace vorna {
namespace {

// The record of the example: weight 1.234, price 12.50, total 15.43.
const std::string kRecord = std::string("\n\r") + " 1234" + "  " + " 1250" + "  " + "  1543";

// Copies at most one chunk's worth of bytes and leaves the rest zero, so a longer input is cut
// off. For example, 23 filler bytes plus the 22-byte kRecord make 45 bytes, and the record's last
// byte is lost.
ScaleChunk ChunkOf(const std::string& bytes) {
  ScaleChunk chunk{};
  for (size_t i = 0; i < chunk.size() && i < bytes.size(); ++i)
    chunk[i] = static_cast<uint8_t>(bytes[i]);
  return chunk;
}

// Offsets in kRecord are: 0–1 LF CR, 2–6 weight, 7–8 spaces, 9–13 price, 14–15 spaces, 16–21
// total. So offsets 7 and 15 break the separators, and offsets 5, 10 and 21 fall inside the
// weight, price and total fields.
std::string WithByte(std::string record, size_t at, char byte) {
  record[at] = byte;
  return record;
}

// The last two cases show the field split as the table has it. For the weight "  050", the whole
// part is blank and is dropped, giving ".050". For the price "  005", this gives "0.05", and for
// the total "   000" it gives "0.00".
TEST(ParseFrame, RecordsAndWhatIsNotOne) {
  const ScaleValues example{"1.234", "12.50", "15.43"};
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<ScaleValues> values;
  } cases[] = {
      {"the example at offset 0", kRecord, example},
      {"LF CR at offset 22 still holds a whole record", std::string(22, 'x') + kRecord, example},
      {"LF CR at offset 23 does not", std::string(23, 'x') + kRecord, std::nullopt},
      {"two records: the first counts",
       kRecord + "\n\r" + "12345" + "  " + "  100" + "  " + "123456", example},
      {"a lone LF before the record", "\n\n\r" + kRecord.substr(2), example},
      {"CR LF is not the start", "\r\n" + kRecord.substr(2), std::nullopt},
      {"no LF CR at all", std::string(44, ' '), std::nullopt},
      {"a missing space after the weight", WithByte(kRecord, 7, '0'), std::nullopt},
      {"a missing space after the price", WithByte(kRecord, 15, '0'), std::nullopt},
      {"NUL in the weight", WithByte(kRecord, 5, '\0'), std::nullopt},
      {"0xB0 in the price", WithByte(kRecord, 10, '\xB0'), std::nullopt},
      {"a control byte in the total", WithByte(kRecord, 21, '\x7F'), std::nullopt},
      {"spaces in whole parts are dropped, decimals kept as sent",
       std::string("\n\r") + "  050" + "  " + "  0" + "05" + "  " + "   0" + "00",
       ScaleValues{".050", "0.05", "0.00"}},
      {"a sign is the scale's business",
       std::string("\n\r") + "-1234" + "  " + " 1250" + "  " + " -1543",
       ScaleValues{"-1.234", "12.50", "-15.43"}},
  };
  for (const Case& c : cases) {
    // Sentinel values that no record can produce, so a failed parse must leave them exactly as
    // they were.
    const ScaleValues before{"w", "p", "t"};
    ScaleValues values = before;
    const bool parsed = ParseFrame(ChunkOf(c.bytes), values);
    EXPECT_EQ(parsed, c.values.has_value()) << c.what;
    EXPECT_EQ(values, c.values.value_or(before)) << c.what;
  }
}

// Plays a script of waits and reads; checks every read stays inside the chunk.
class ScriptedSource : public ChunkSource {
 public:
  // One scripted event: what the next wait reports, and for a readable wait, what the following
  // read returns.
  struct Step {
    Wait wait;
    std::string bytes;  // what the read gives; empty with `error` 0: end of line
    int error = 0;
  };
  // Keeps a reference to the caller's chunk so that every read's target can be checked against its
  // bounds; the chunk must outlive the source.
  ScriptedSource(std::deque<Step> steps, const ScaleChunk& chunk)
      : steps_(std::move(steps)), chunk_(chunk) {}

  // A readable step is used up by the read that follows it, any other by the wait.
  Wait WaitReadable(int timeoutMs) override {
    // ReadChunk is expected to pass only a positive remaining time to each wait.
    EXPECT_GT(timeoutMs, 0);
    // Once the script is used up, every wait times out, which is how the short-read cases end.
    if (steps_.empty()) return Wait::kTimeout;
    const Wait wait = steps_.front().wait;
    // A readable step stays at the front so the following Read can take its bytes or its error.
    if (wait != Wait::kReadable) steps_.pop_front();
    return wait;
  }
  ssize_t Read(uint8_t* into, size_t room) override {
    // These two checks catch any read that ReadChunk aims before the chunk or past its end.
    EXPECT_GE(into, chunk_.data());
    EXPECT_LE(into + room, chunk_.data() + chunk_.size());
    // This relies on Read being called only after a kReadable wait, which leaves its step in
    // place.
    Step step = steps_.front();
    steps_.pop_front();
    // Mimics a failing read: -1 with errno set, as in the EINTR, EAGAIN and EIO cases.
    if (step.error != 0) {
      errno = step.error;
      return -1;
    }
    std::copy(step.bytes.begin(), step.bytes.end(), into);
    return static_cast<ssize_t>(step.bytes.size());
  }

 private:
  std::deque<Step> steps_;
  const ScaleChunk& chunk_;
};

TEST(ReadChunk, PiecesWaitsAndFailures) {
  using W = ChunkSource::Wait;
  // Two 22-byte records make exactly one 44-byte chunk.
  const std::string bytes44 = kRecord + kRecord;
  struct Case {
    const char* what;
    std::deque<ScriptedSource::Step> steps;
    ChunkRead result;
    std::string chunk;  // expected bytes, zero-filled to 44
  } cases[] = {
      {"two pieces",
       {{W::kReadable, bytes44.substr(0, 10)}, {W::kReadable, bytes44.substr(10)}},
       ChunkRead::kFull,
       bytes44},
      {"interruptions and spurious wake-ups go on",
       {{W::kReadable, bytes44.substr(0, 20)},
        {W::kReadable, "", EINTR},
        {W::kReadable, "", EAGAIN},
        {W::kReadable, bytes44.substr(20)}},
       ChunkRead::kFull,
       bytes44},
      {"interrupted waits wait again",
       {{W::kInterrupted, ""}, {W::kInterrupted, ""}, {W::kReadable, bytes44}},
       ChunkRead::kFull,
       bytes44},
      {"43 bytes, then the time is up",
       {{W::kReadable, bytes44.substr(0, 43)}},
       ChunkRead::kShort,
       bytes44.substr(0, 43)},
      {"hang-up", {{W::kReadable, "ab"}, {W::kHangUp, ""}}, ChunkRead::kFailed, "ab"},
      {"end of line", {{W::kReadable, ""}}, ChunkRead::kFailed, ""},
      {"read error", {{W::kReadable, "", EIO}}, ChunkRead::kFailed, ""},
      {"stop while waiting", {{W::kReadable, "abc"}, {W::kStop, ""}}, ChunkRead::kStopped, "abc"},
  };
  for (const Case& c : cases) {
    ScaleChunk chunk{};
    ScriptedSource source(c.steps, chunk);
    // The deadline is far away, so only the script's timeouts, hang-ups, errors and stops end each
    // case.
    const ChunkRead result =
        ReadChunk(source, chunk, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    EXPECT_EQ(result, c.result) << c.what;
    // Comparing the whole zero-filled chunk also proves that nothing was written past the bytes
    // delivered.
    EXPECT_EQ(chunk, ChunkOf(c.chunk)) << c.what;
  }
}

// When the deadline has already passed, no wait or read happens: the result is short and the chunk
// stays all zero.
TEST(ReadChunk, ADeadlineAlreadyGoneReadsNothing) {
  ScaleChunk chunk{};
  ScriptedSource source({{ChunkSource::Wait::kReadable, "abc"}}, chunk);
  EXPECT_EQ(ReadChunk(source, chunk, std::chrono::steady_clock::now()), ChunkRead::kShort);
  EXPECT_EQ(chunk, ScaleChunk{});
}

// The table shows the rule. Four bad full chunks in a row still report reading, and the fifth
// gives noisy. A decoded chunk resets the count. A short read gives line failed and also resets
// it: after it, reads 10–13 stay ok and only read 14 turns noisy.
TEST(ScaleStates, BadChunksCountAcrossReads) {
  // (full, decoded) per read and the state each one gives.
  struct Read {
    // full means all 44 bytes arrived; decoded means the chunk parsed into a record.
    bool full, decoded;
    ScaleState state;
  };
  const auto ok = ScaleState::kReading, noisy = ScaleState::kNoisy,
             failed = ScaleState::kLineFailed;
  const std::vector<Read> reads = {
      {true, true, ok},  {true, false, ok},      {true, false, ok},    {true, false, ok},
      {true, false, ok}, {true, false, noisy},   {true, false, noisy}, {true, true, ok},
      {true, false, ok}, {false, false, failed}, {true, false, ok},    {true, false, ok},
      {true, false, ok}, {true, false, ok},      {true, false, noisy},
  };
  // The run of bad chunks is carried across calls through this reference.
  int badChunks = 0;
  for (size_t i = 0; i < reads.size(); ++i)
    EXPECT_EQ(StateAfterRead(reads[i].full, reads[i].decoded, badChunks), reads[i].state)
        << "read " << i;
  // The run is capped, so years of noise do not overflow it.
  for (int i = 0; i < 1000; ++i) StateAfterRead(true, false, badChunks);
  // A thousand more bad chunks leave the counter at the noisy threshold, not above it.
  EXPECT_EQ(badChunks, kNoisyAfterBadChunks);
}

}  // namespace
}  // namespace vorna
