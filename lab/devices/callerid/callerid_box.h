#pragma once
// The simulated caller-ID box of the device lab, shared by its library
// (lab/qnviccub) and vorna-lab. The box lives in <lab>/callerid/box; events
// for the process that has it open wait in <lab>/callerid/events/<holder>/,
// one file each, until that process's library thread takes them. Every
// function here expects the caller to hold the lab lock (DeviceLabLock).
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorna::lab {

inline constexpr int kMaxBoxChannels = 8;
// The library hands 600 bytes of event text, terminator included.
inline constexpr size_t kMaxEventText = 599;

// Events of the box.
inline constexpr int32_t kRingEvent = 4;
inline constexpr int32_t kUnplugEvent = 195;
inline constexpr int32_t kDeviceEvent = 199;
inline constexpr int32_t kDeviceError = 3;  // value2 of a device event

struct CallerIdBox {
  bool plugged = false;  // a lab without the file has no box plugged in
  int channels = 1;
  bool callerDisplay = true;
  std::string holder;              // identity of the process that has it open, or empty
  std::set<int> callbackChannels;  // channels the holder registered a callback on
  uint64_t nextEvent = 1;          // orders the event files
};

struct BoxEvent {
  int32_t channel = 0;
  int32_t event = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t value3 = 0;
  std::string data;  // at most kMaxEventText bytes
};

CallerIdBox ReadCallerIdBox();
bool WriteCallerIdBox(const CallerIdBox& box);

// A process as "PID:START" (start time in clock ticks since boot), so a
// process id used again by a later process is not taken for the holder.
// Empty when there is no such process.
std::string ProcessIdentity(pid_t pid);
std::string ThisProcessIdentity();
bool IsAlive(const std::string& identity);
pid_t IdentityPid(const std::string& identity);
// The holder when it is still running, else empty: a process that died
// leaves no hold on the box.
std::string LiveHolder(const CallerIdBox& box);

std::string EventFolder(const std::string& holder);  // ends in '/'
// Hands the event to the live holder when it listens on the event's channel
// (the box file is rewritten for the event number); false when it is dropped.
bool QueueEvent(CallerIdBox& box, const BoxEvent& event);
// The holder's events in the order they were queued, removed from the lab.
std::vector<BoxEvent> TakeEvents(const std::string& holder);
void RemoveEventFolder(const std::string& holder);

// One event file: "CHANNEL EVENT VALUE1 VALUE2 VALUE3\n" and the text.
std::string EncodeEvent(const BoxEvent& event);
std::optional<BoxEvent> DecodeEvent(const std::string& bytes);

}  // namespace vorna::lab
