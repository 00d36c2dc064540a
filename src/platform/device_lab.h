#pragma once
// The device lab: a folder of simulated devices (printers, readers, cards,
// tags, scales, the caller-ID box) shared by the client, the stand-in vendor
// libraries and vorna-lab. This is the one place that knows where it is and
// how its files are changed safely; it links nothing but GLib, so the
// stand-in libraries can use it without udev or the printer code.
#include <string>

namespace vorna {

// $VORNA_DEVICE_LAB, else <user data dir>/vorna-device-lab; ends in '/'.
std::string DeviceLabFolder();

// The lab lock: an exclusive flock on <lab>/.lock, held for the whole of one
// read-change-write of lab files, so the client and vorna-lab can act at once.
// The folder is created when missing. Held() is false when the lock could not
// be taken (a lab folder that cannot be created); the lock goes with the object.
class DeviceLabLock {
 public:
  DeviceLabLock();
  ~DeviceLabLock();
  DeviceLabLock(const DeviceLabLock&) = delete;
  DeviceLabLock& operator=(const DeviceLabLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// kDurable flushes the new file to disk before it replaces the old one: for
// what a person set up (a printer, a reader, a card). kWorkingState leaves the
// flush to the system: for state that changes dozens of times per operation
// (a simulated device's, a job counter that can be rebuilt), where a flush
// each time would cost more than the operation.
enum class LabWrite { kDurable, kWorkingState };

// Replaces `path` with `bytes` so that a reader sees the old file or the new
// one, never a part: written to a sibling (flushed when durable), then renamed
// over it. Creates missing folders. False (and `path` unchanged) on any failure.
bool WriteLabFile(const std::string& path, const std::string& bytes,
                  LabWrite mode = LabWrite::kDurable);

}  // namespace vorna
