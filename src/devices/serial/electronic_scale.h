#pragma once
// The electronic scale: a thread owns the serial line, reads 44-byte chunks
// and decodes them; the page polls for the latest values and a state code.
// One instance per process, made on the first poll; the thread starts with the
// first poll that knows a port and runs until the instance goes (process exit),
// which stops it even in the middle of a read.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "devices/serial/scale_frame.h"

namespace vorna {

class ScaleLine;

// What the page receives as "state".
enum class ScaleState : int32_t {
  kReading = 0,      // chunks arrive; the values are the last good ones
  kNoPort = 1,       // no port given and no scale adapter present
  kNoisy = 2,        // five or more chunks in a row did not decode
  kLineFailed = 3,   // settings refused, read failed, or nothing for a read time
  kNotReported = 4,  // the thread has not reported yet
  kNotOpened = 5,    // the port is not present or another program holds it
};

// 100 ms per byte and 4400 ms on top: what the scale may take for a chunk.
inline constexpr std::chrono::milliseconds kScaleReadTime{100 * kScaleChunkSize + 4400};
// Before opening again after a failure, so a missing or busy port costs no CPU.
inline constexpr std::chrono::milliseconds kScaleRetryPause{500};
inline constexpr int kNoisyAfterBadChunks = 5;

// The state one read gives: `badChunks` is the run of chunks in a row that did
// not decode, kept across reads (and reopened lines); a short read ends it.
ScaleState StateAfterRead(bool full, bool decoded, int& badChunks);

struct ScaleReport {
  ScaleState state = ScaleState::kNotReported;
  ScaleValues values;
};

// How the scale finds ports: the machine's COM ports unless a test says otherwise.
struct ScalePortLookup {
  std::function<std::string()> findScalePort;                      // "\\.\COMn" or ""
  std::function<std::string(const std::string& name)> deviceNode;  // "" when not a port
};
ScalePortLookup SystemScalePortLookup();

class ElectronicScale {
 public:
  static ElectronicScale& Instance();

  explicit ElectronicScale(ScalePortLookup lookup = SystemScalePortLookup());
  ~ElectronicScale();
  ElectronicScale(const ElectronicScale&) = delete;
  ElectronicScale& operator=(const ElectronicScale&) = delete;

  // An empty name means the scale adapter's port. Called from one thread.
  ScaleReport Poll(const std::string& portName);
  bool ThreadStarted() const { return thread_.joinable(); }

 private:
  enum class LineEnd { kSwitched, kFailed, kStopped };
  void StartThread();
  void Run();
  LineEnd ReadLine(ScaleLine& line, int& badChunks);
  bool Pause();  // false when stopped
  void Publish(ScaleState state, const ScaleValues* decoded);
  bool PortChanged();

  const ScalePortLookup lookup_;
  std::mutex lock_;  // guards the four fields below, held only to copy them
  ScaleState state_ = ScaleState::kNotReported;
  ScaleValues values_;
  std::string portPath_;
  bool portChanged_ = false;

  std::thread thread_;
  int stopFd_ = -1;  // eventfd: readable once the instance goes
};

}  // namespace vorna
