/*
 * Runs the caller-ID box: OpenCapture binds the library, opens the box and registers
 * OnLibraryEvent on each channel, and the library's thread reaches HandleEvent through
 * g_eventTarget. Numbers go into the ring and to the CallPoster, so that thread never waits for
 * the window. An unplug starts a detached Watch that has the window close the box, then retry
 * opening it every second, until SetNormal ends it; the destructor waits for all watches.
 */
#include "telephony/landline_capture.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "config/text_encoding.h"
#include "platform/message_box.h"
#include "platform/window_messages.h"

namespace vorna {
namespace {

constexpr const char* kLibraryError = "DLL出错";
constexpr const char* kOpenFailed =
    "打开设备失败,请检查设备是否已经插入并安装了驱动,并且没有其它程序已经打开设备,错误代码：";
constexpr const char* kNoCallerDisplay =
    "没有来电显示，确定电话是否开通了来电显示的功能？检查驱动是否安装好？";
constexpr const char* kCaptureBroken = "固话捕捉打开失败，请重启软件";

// More than any box has: a library reporting more is not believed, so a
// broken count cannot keep the main window registering for ever.
constexpr int32_t kMaxChannels = 64;
constexpr auto kWatchInterval = std::chrono::seconds(1);

// The capture the library's events go to. Trivially destructible, so it can
// still be read by the library's thread while the process exits.
std::atomic<LandlineCapture*> g_eventTarget{nullptr};

// Copies the event into a LandlineEvent before dispatch, taking at most record.data.size() bytes
// of data and stopping at a zero byte.
int32_t OnLibraryEvent(int32_t channel, int32_t, int32_t event, int32_t value1, int32_t value2,
                       int32_t value3, const char* data, const char*) {
  LandlineEvent record;
  record.channel = static_cast<int16_t>(channel);
  record.event = event;
  record.value1 = value1;
  record.value2 = value2;
  record.value3 = value3;
  if (data != nullptr) std::memcpy(record.data.data(), data, strnlen(data, record.data.size()));
  // A null target, before the first open or after destruction, drops the event; the library gets 1
  // back either way.
  if (LandlineCapture* target = g_eventTarget.load()) target->HandleEvent(record);
  return 1;
}

int32_t ChannelCount(const CallerIdOps& ops) {
  // A negative count from the library passes through min unchanged and makes the callers' channel
  // loops do nothing.
  return std::min(ops.channelInfo(0, kChannelCountItem), kMaxChannels);
}

std::u16string LogText(const std::string& text) {
  std::u16string wide = AnsiToWide(text);
  return wide.empty() ? Utf8ToUtf16(text) : wide;
}

}  // namespace

LandlineCapture::LandlineCapture(Library library, TelephonyLinks links, CallerRing& ring)
    : library_(std::move(library)),
      links_(std::move(links)),
      ring_(ring),
      poster_([this](size_t slot) { links_.post(kUmPhoneCall, slot, kPhoneCallLandlineRing); }) {}

LandlineCapture::~LandlineCapture() {
  LandlineCapture* self = this;
  // Clears the target only while it still points at this capture, so another capture's
  // registration is left alone.
  g_eventTarget.compare_exchange_strong(self, nullptr);
  SetNormal();
  std::unique_lock guard(watchLock_);
  watchWake_.wait(guard, [this] { return watchers_ == 0; });
}

bool LandlineCapture::OpenCapture() {
  if (open_) return true;
  if (!ops_) {
    std::string error;
    ops_ = library_(&error);
    if (!ops_) {
      links_.showMessage(kLibraryError, kMessageBoxCaption);
      links_.log(u"load " + Utf8ToUtf16(kCallerIdLibraryFile) + u" failed: " + LogText(error));
      return false;
    }
  }
  const CallerIdOps& ops = *ops_;
  try {
    const int32_t opened = ops.open(0, 0, 0);
    // The library-failure code shows the library message and then, through OpenFailed, the
    // open-failed message with the error code.
    if (opened == kCallerIdLibraryFailed) {
      links_.showMessage(kLibraryError, kMessageBoxCaption);
      return OpenFailed(ops);
    }
    if (opened <= 0) {
      ops.close(0, 0);
      if (ops.open(0, 0, 0) <= 0) return OpenFailed(ops);
    }
    const int32_t channels = ChannelCount(ops);
    if (channels <= 0) return OpenFailed(ops);
    // The target is set before any callback is registered, so the first event already finds this
    // capture.
    g_eventTarget = this;
    for (int32_t channel = 0; channel < channels; ++channel) {
      if ((ops.channelInfo(channel, kChannelFeaturesItem) & kCallerDisplayFeature) == 0)
        links_.showMessage(kNoCallerDisplay, kMessageBoxCaption);
      ops.eventCallback(channel, kRegisterCallback, 0, OnLibraryEvent, 0, 0);
      ops.setParam(channel, 3, 5);
      ops.setParam(channel, 52, 7);
      open_ = true;
    }
    return true;
  } catch (const std::exception&) {
    ops.close(0, 0);
    open_ = false;
    links_.showMessage(kCaptureBroken, kMessageBoxCaption);
    return false;
  }
}

bool LandlineCapture::OpenFailed(const CallerIdOps& ops) {
  ops.close(0, 0);
  links_.showMessage(kOpenFailed + std::to_string(ops.lastError()), kMessageBoxCaption);
  return false;
}

void LandlineCapture::CloseCapture() {
  if (!open_ || !ops_) return;
  // An unplugged box has no channels; it is closed all the same, so that the
  // reopen once it is back registers the callback again.
  const int32_t channels = ChannelCount(*ops_);
  for (int32_t channel = 0; channel < channels; ++channel)
    ops_->eventCallback(channel, kRemoveCallback, 0, OnLibraryEvent, 0, 0);
  ops_->close(0, 0);
  open_ = false;
}

void LandlineCapture::HandleDeviceMessage(uint64_t kind) {
  // Ignored in the normal state, so a message from a watch that SetNormal is ending does nothing.
  if (state_ == kLandlineNormal || !ops_) return;
  if (kind == kLandlineTryOpen) {
    ops_->close(0, 0);
    ops_->open(0, 0, 0);
    // Reopening goes on only once the box reports at least one channel; SetNormal then ends the
    // watch before OpenCapture runs.
    if (ops_->channelInfo(0, kChannelCountItem) < 1) return;  // the watch asks again
    SetNormal();
    OpenCapture();
  } else if (kind == kLandlineClose) {
    CloseCapture();
  }
}

void LandlineCapture::StartRequested() {
  SetNormal();
  OpenCapture();
}

void LandlineCapture::StopRequested() {
  SetNormal();
  CloseCapture();
}

void LandlineCapture::HandleEvent(const LandlineEvent& event) {
  switch (event.event) {
    case kCallerNumberEvent:
      // Runs on the library's thread: Store takes the slot under the ring's lock and Post only
      // queues it, so neither waits for the window.
      poster_.Post(ring_.Store(CleanLandlineNumber(event.data.data())));
      break;
    case kBoxUnpluggedEvent:
      links_.log(u"plug out");
      // One watch at a time: every channel reports the unplugging.
      if (state_.exchange(kLandlineUnplugged) != kLandlineUnplugged) StartWatch();
      break;
    case kDeviceEvent:
      if (event.value2 == kDeviceErrorValue) links_.log(u"device error");
      break;
    default:
      break;
  }
}

void LandlineCapture::SetNormal() {
  state_.exchange(kLandlineNormal);
  std::lock_guard guard(watchLock_);  // so a watch between its check and its wait hears it
  watchWake_.notify_all();
}

void LandlineCapture::StartWatch() {
  std::lock_guard guard(watchLock_);
  try {
    std::thread([this] { Watch(); }).detach();
    // Counted under watchLock_, which the new thread needs before it can decrement, so the count
    // cannot drop below zero.
    ++watchers_;
  } catch (const std::system_error&) {
    links_.log(u"start scan thread failed");
  }
}

void LandlineCapture::Watch() {
  // Each send is handled by the main window before the next second starts.
  links_.send(kUmLandlineDevice, kLandlineClose, 0);
  std::unique_lock guard(watchLock_);
  for (;;) {
    // Wakes early when SetNormal notifies and otherwise after one second; the predicate also
    // covers a change made before the wait began.
    watchWake_.wait_for(guard, kWatchInterval, [this] { return state_ != kLandlineUnplugged; });
    if (state_ != kLandlineUnplugged) break;
    guard.unlock();
    links_.send(kUmLandlineDevice, kLandlineTryOpen, 0);
    guard.lock();
  }
  guard.unlock();
  links_.log(u"quit scan thread");
  guard.lock();
  --watchers_;
  watchWake_.notify_all();
}

}  // namespace vorna
