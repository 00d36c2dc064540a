/*
 * Runs the scale reader. Poll records the wanted port under lock_ and starts the thread once. Run
 * opens the resolved device node, lets ReadLine read and decode chunks, and Publishes a state and
 * values under the same lock, which Poll copies back. A port change set by Poll makes ReadLine
 * return so that Run reopens. The destructor makes stopFd_ readable; every wait in the thread
 * watches it, and the destructor then joins.
 */
#include "devices/serial/electronic_scale.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "devices/serial/chunk_reader.h"
#include "devices/serial/com_ports.h"
#include "devices/serial/scale_line.h"
#include "log/log.h"

namespace vorna {

namespace {

// Lengths are compared first, so std::equal never reads past the shorter string; bytes go through
// unsigned char before tolower.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// For example, a run of 4 plus one undecoded chunk gives 5 and kNoisy, while a decoded chunk
// resets it to 0 and kReading. The run is capped at 5, so it never grows without bound.
ScaleState StateAfterRead(bool full, bool decoded, int& badChunks) {
  if (!full) {
    badChunks = 0;
    return ScaleState::kLineFailed;
  }
  // A few bad chunks between good ones keep the display steady.
  badChunks = decoded ? 0 : std::min(badChunks + 1, kNoisyAfterBadChunks);
  return badChunks >= kNoisyAfterBadChunks ? ScaleState::kNoisy : ScaleState::kReading;
}

ScalePortLookup SystemScalePortLookup() {
  return {[] { return FindScalePort(); },
          [](const std::string& name) { return ComPortNode(name); }};
}

ElectronicScale& ElectronicScale::Instance() {
  // Made on the first call and destroyed at process exit, which stops and joins the thread.
  static ElectronicScale scale;
  return scale;
}

ElectronicScale::ElectronicScale(ScalePortLookup lookup) : lookup_(std::move(lookup)) {}

ElectronicScale::~ElectronicScale() {
  if (thread_.joinable()) {
    // An 8-byte write adds to the eventfd counter; it is retried while interrupted.
    const uint64_t one = 1;
    // The thread waits in poll() on this descriptor wherever it is blocked.
    while (write(stopFd_, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  // Closed only after the join, so the thread never polls a closed descriptor.
  if (stopFd_ >= 0) close(stopFd_);
}

ScaleReport ElectronicScale::Poll(const std::string& portName) {
  // With no name given, the adapter is looked up at every poll; when there is none, the thread is
  // neither told nor started.
  std::string name = portName.empty() ? lookup_.findScalePort() : portName;
  if (name.empty()) return {ScaleState::kNoPort, {}};
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A change in case alone does not count as a new port, so it causes no reopen.
    if (!SameIgnoringCase(name, portPath_)) {
      portPath_ = name;
      portChanged_ = true;
    }
  }
  // thread_ is only touched from the one polling thread, so it is checked without the lock.
  if (!thread_.joinable()) StartThread();
  std::lock_guard<std::mutex> guard(lock_);
  // Until the thread first publishes, this returns kNotReported with empty values.
  return {state_, values_};
}

void ElectronicScale::StartThread() {
  // Reused when an earlier start made the eventfd but could not create the thread.
  if (stopFd_ < 0) stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Without its stop signal the thread could not be ended at exit: not started.
  if (stopFd_ >= 0) {
    try {
      thread_ = std::thread(&ElectronicScale::Run, this);
      return;
    } catch (const std::system_error&) {
    }
  }
  WriteSoftwareLog(u"获取电子秤数据线程启动失败");
}

void ElectronicScale::Run() {
  int badChunks = 0;  // consecutive, across reopened lines too
  for (;;) {
    std::string name;
    {
      std::lock_guard<std::mutex> guard(lock_);
      name = portPath_;
      // Cleared together with the copy: a change made after this point is seen by ReadLine after
      // its next chunk.
      portChanged_ = false;
    }
    // Resolved at every open: an adapter that came back as another ttyUSB is found again.
    const std::string node = lookup_.deviceNode(name);
    ScaleLine line;
    const LineOpen opened = node.empty() ? LineOpen::kNotOpened : line.Open(node);
    if (opened != LineOpen::kOpened) {
      Publish(opened == LineOpen::kNotOpened ? ScaleState::kNotOpened : ScaleState::kLineFailed,
              nullptr);
      // A false return means the stop signal came during the pause.
      if (!Pause()) return;
      continue;
    }
    switch (ReadLine(line, badChunks)) {
      case LineEnd::kStopped:
        return;
      case LineEnd::kFailed:
        // Closed before the pause, so the port is free for the 500 ms rather than held until the
        // loop ends.
        line.Close();
        if (!Pause()) return;
        break;
      case LineEnd::kSwitched:
        // Reopens at once on the new port, without a pause; `line` closes as it goes out of scope.
        break;
    }
  }
}

ElectronicScale::LineEnd ElectronicScale::ReadLine(ScaleLine& line, int& badChunks) {
  PollChunkSource source(line.Fd(), stopFd_);
  for (;;) {
    // Each chunk starts with bytes that arrive after the previous one ended.
    line.Flush();
    ScaleChunk chunk{};
    const ChunkRead read =
        ReadChunk(source, chunk, std::chrono::steady_clock::now() + kScaleReadTime);
    if (read == ChunkRead::kStopped) return LineEnd::kStopped;
    if (read == ChunkRead::kFailed) {
      Publish(ScaleState::kLineFailed, nullptr);
      return LineEnd::kFailed;
    }
    ScaleValues values;
    const bool full = read == ChunkRead::kFull;
    const bool decoded = full && ParseFrame(chunk, values);
    Publish(StateAfterRead(full, decoded, badChunks), decoded ? &values : nullptr);
    // Checked once per chunk, so a switch waits at most one read time.
    if (PortChanged()) return LineEnd::kSwitched;
  }
}

bool ElectronicScale::Pause() {
  pollfd stop{stopFd_, POLLIN, 0};
  const auto until = std::chrono::steady_clock::now() + kScaleRetryPause;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // Rounded up, so a fraction of a millisecond still waits; only zero or less ends the pause.
    if (left.count() <= 0) return true;
    const int ready = poll(&stop, 1, static_cast<int>(left.count()));
    // Nothing reads the eventfd, so once signalled it stays readable for this and every later
    // poll.
    if (ready > 0) return false;
    // Any other poll error ends the pause early instead of spinning.
    if (ready < 0 && errno != EINTR) return true;
  }
}

void ElectronicScale::Publish(ScaleState state, const ScaleValues* decoded) {
  std::lock_guard<std::mutex> guard(lock_);
  state_ = state;
  // Values change only on a good read; kNoisy and kLineFailed keep the last good values for the
  // page.
  if (decoded != nullptr && state == ScaleState::kReading) values_ = *decoded;
}

bool ElectronicScale::PortChanged() {
  std::lock_guard<std::mutex> guard(lock_);
  return portChanged_;
}

}  // namespace vorna
