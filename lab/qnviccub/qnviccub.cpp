// Our caller-ID box library: the box of the device lab behind the operations
// the client binds by name. Open starts a thread that watches this process's
// event folder in the lab and calls the channels' callbacks one event at a
// time; close ends it. Callbacks run without any lock of ours held, and
// neither close nor a callback change waits for a callback that is running,
// so a caller may use the library from inside a callback or while waiting
// for the callback's thread.
#include <glib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "devices/callerid/callerid_box.h"
#include "platform/device_lab.h"
#include "platform/never_destroyed.h"
#include "platform/unique_fd.h"

#define CIDBOX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Callback = int32_t (*)(int32_t channel, int32_t unused, int32_t event, int32_t value1,
                             int32_t value2, int32_t value3, const char* data, const char* extra);

namespace lab = vorna::lab;

// Last error codes.
constexpr int32_t kNoError = 0;
constexpr int32_t kUnplugged = 1;
constexpr int32_t kOpenElsewhere = 2;
constexpr int32_t kLabUnusable = 3;
constexpr int32_t kNotOpen = 4;
constexpr int32_t kBadArgument = 5;

constexpr int32_t kLibraryFailed = -198;
constexpr int32_t kRegister = 0x20;
constexpr int32_t kRemove = 0x22;
constexpr int32_t kChannelCountItem = 7;
constexpr int32_t kFeaturesItem = 4;
constexpr int32_t kCallerDisplayBit = 2;

// One open of the box: the thread delivering its events holds it.
struct Session {
  std::string holder;
  std::string folder;
  vorna::UniqueFd watch{inotify_init1(IN_NONBLOCK | IN_CLOEXEC)};
  vorna::UniqueFd wake{eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)};
  std::atomic<bool> ended{false};
};

struct Library {
  std::mutex lock;  // the fields below; never held while a callback runs
  std::array<Callback, lab::kMaxBoxChannels> callbacks{};
  std::map<std::pair<int32_t, int32_t>, int32_t> parameters;
  std::shared_ptr<Session> session;
  std::atomic<int32_t> lastError{kNoError};
};

// Never destroyed: the event thread may still run while the process exits.
Library& Lib() {
  static vorna::NeverDestroyed<Library> library;
  return library.get();
}

int32_t Fail(int32_t error, int32_t result) {
  Lib().lastError = error;
  return result;
}

Callback CallbackFor(const Session& session, int32_t channel) {
  std::lock_guard guard(Lib().lock);
  if (session.ended || Lib().session.get() != &session) return nullptr;
  return channel >= 0 && channel < lab::kMaxBoxChannels ? Lib().callbacks[channel] : nullptr;
}

void Deliver(const Session& session, const lab::BoxEvent& event) {
  Callback callback = CallbackFor(session, event.channel);
  if (!callback) return;  // no one listens on the channel: the event is gone, as on a line
  std::array<char, 600> data{};
  std::array<char, 32> extra{};
  std::memcpy(data.data(), event.data.data(), std::min(event.data.size(), lab::kMaxEventText));
  callback(event.channel, 0, event.event, event.value1, event.value2, event.value3, data.data(),
           extra.data());
}

void RunSession(std::shared_ptr<Session> session) {
  for (;;) {
    std::vector<lab::BoxEvent> events;
    {
      vorna::DeviceLabLock labLock;
      if (session->ended) return;
      if (labLock.Held()) events = lab::TakeEvents(session->holder);
    }
    for (const lab::BoxEvent& event : events) Deliver(*session, event);
    pollfd ready[2] = {{session->watch.Get(), POLLIN, 0}, {session->wake.Get(), POLLIN, 0}};
    if (poll(ready, 2, -1) < 0 && errno != EINTR) return;
    if (session->ended) return;
    char drained[4096];
    while (read(session->watch.Get(), drained, sizeof(drained)) > 0) {
    }
  }
}

// Under the lab lock and the library's lock.
bool StartSession(const std::string& holder) {
  auto session = std::make_shared<Session>();
  session->holder = holder;
  session->folder = lab::EventFolder(holder);
  if (session->watch.Get() < 0 || session->wake.Get() < 0) return false;
  if (g_mkdir_with_parents(session->folder.c_str(), 0755) != 0) return false;
  // Watched before the thread's first look, so no event falls between.
  if (inotify_add_watch(session->watch.Get(), session->folder.c_str(),
                        IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
    return false;
  try {
    std::thread(RunSession, session).detach();
  } catch (const std::system_error&) {
    return false;
  }
  Lib().session = std::move(session);
  return true;
}

void EndSession() {
  std::shared_ptr<Session> session;
  {
    std::lock_guard guard(Lib().lock);
    Lib().callbacks.fill(nullptr);
    Lib().parameters.clear();
    session = std::move(Lib().session);
  }
  if (!session) return;
  session->ended = true;  // the thread is not waited for: it may be the caller's own
  const uint64_t one = 1;
  static_cast<void>(write(session->wake.Get(), &one, sizeof(one)));
}

}  // namespace

// 18: 1 when this process has the box open, else 0 (last error: unplugged or
// open elsewhere); -198 when the lab cannot be used.
CIDBOX_EXPORT int32_t cidbox_open(int32_t, int32_t, int32_t) {
  vorna::DeviceLabLock labLock;
  if (!labLock.Held()) return Fail(kLabUnusable, kLibraryFailed);
  lab::CallerIdBox box = lab::ReadCallerIdBox();
  if (!box.plugged) return Fail(kUnplugged, 0);
  const std::string self = lab::ThisProcessIdentity();
  const std::string holder = lab::LiveHolder(box);
  if (!holder.empty() && holder != self) return Fail(kOpenElsewhere, 0);
  if (box.holder != self) {
    lab::RemoveEventFolder(box.holder);  // of a process that died holding it
    box.holder = self;
    box.callbackChannels.clear();
    if (!lab::WriteCallerIdBox(box)) return Fail(kLabUnusable, kLibraryFailed);
  }
  std::lock_guard guard(Lib().lock);
  if (!Lib().session && !StartSession(self)) return Fail(kLabUnusable, kLibraryFailed);
  return 1;
}

// 19: closes the box and forgets every callback.
CIDBOX_EXPORT void cidbox_close(int32_t, int32_t) {
  EndSession();
  vorna::DeviceLabLock labLock;
  if (!labLock.Held()) return;
  lab::CallerIdBox box = lab::ReadCallerIdBox();
  const std::string self = lab::ThisProcessIdentity();
  if (box.holder != self) return;
  box.holder.clear();
  box.callbackChannels.clear();
  lab::WriteCallerIdBox(box);
  lab::RemoveEventFolder(self);
}

// 37: item 7 the channel count, item 4 the channel's features (bit 2: caller
// display); 0 while the box is unplugged.
CIDBOX_EXPORT int32_t cidbox_channel_info(int32_t channel, int32_t item) {
  vorna::DeviceLabLock labLock;
  if (!labLock.Held()) return Fail(kLabUnusable, 0);
  const lab::CallerIdBox box = lab::ReadCallerIdBox();
  if (!box.plugged) return Fail(kUnplugged, 0);
  if (item == kChannelCountItem) return box.channels;
  if (item == kFeaturesItem && channel >= 0 && channel < box.channels)
    return box.callerDisplay ? kCallerDisplayBit : 0;
  return Fail(kBadArgument, 0);
}

// 34: sets (0x20) or clears (0x22) the channel's one callback.
CIDBOX_EXPORT int32_t cidbox_event_callback(int32_t channel, int32_t action, int32_t,
                                            Callback callback, intptr_t, intptr_t) {
  if (channel < 0 || channel >= lab::kMaxBoxChannels || (action != kRegister && action != kRemove))
    return Fail(kBadArgument, -1);
  vorna::DeviceLabLock labLock;
  if (!labLock.Held()) return Fail(kLabUnusable, -1);
  lab::CallerIdBox box = lab::ReadCallerIdBox();
  if (box.holder != lab::ThisProcessIdentity()) return Fail(kNotOpen, -1);
  if (channel >= box.channels) return Fail(kBadArgument, -1);
  const bool listening = action == kRegister && callback != nullptr;
  {
    std::lock_guard guard(Lib().lock);
    Lib().callbacks[channel] = listening ? callback : nullptr;
  }
  if (listening)
    box.callbackChannels.insert(channel);
  else
    box.callbackChannels.erase(channel);
  return lab::WriteCallerIdBox(box) ? 0 : Fail(kLabUnusable, -1);
}

// 22: stores a channel parameter; the simulated line has no use for it.
CIDBOX_EXPORT int32_t cidbox_set_param(int32_t channel, int32_t parameter, int32_t value) {
  if (channel < 0 || channel >= lab::kMaxBoxChannels) return Fail(kBadArgument, -1);
  std::lock_guard guard(Lib().lock);
  Lib().parameters[{channel, parameter}] = value;
  return 0;
}

// 200
CIDBOX_EXPORT int32_t cidbox_last_error() { return Lib().lastError; }
