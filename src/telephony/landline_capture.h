#pragma once
// Landline caller ID: opens the caller-ID box through its library, hears each
// incoming call on the library's thread, puts the cleaned number in the
// landline ring and posts UM_PHONE_CALL (lParam 3). When the box is unplugged
// a watch thread asks the main window, once a second, to reopen it.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "telephony/call_numbers.h"
#include "telephony/call_poster.h"
#include "telephony/caller_id_library.h"
#include "telephony/caller_rings.h"
#include "telephony/telephony_links.h"

namespace vorna {

// Events of the box, as its library reports them.
inline constexpr int32_t kCallerNumberEvent = 4;
inline constexpr int32_t kBoxUnpluggedEvent = 195;
inline constexpr int32_t kDeviceEvent = 199;
inline constexpr int32_t kDeviceErrorValue = 3;  // value2 of a device event

// The landline state: normal, or the box was unplugged and is being watched.
inline constexpr int32_t kLandlineNormal = 1;
inline constexpr int32_t kLandlineUnplugged = 2;

// UM_LANDLINE_DEVICE's wParam from the watch thread.
inline constexpr uint64_t kLandlineTryOpen = 2;
inline constexpr uint64_t kLandlineClose = 3;

// One event, copied out of the library's arguments.
struct LandlineEvent {
  int16_t channel = 0;
  int32_t event = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t value3 = 0;
  std::array<char, kLandlineEventBytes> data{};  // not necessarily zero-terminated
};

class LandlineCapture {
 public:
  // Gives the bound library, or null with the reason.
  using Library = std::function<const CallerIdOps*(std::string* error)>;

  LandlineCapture(Library library, TelephonyLinks links, CallerRing& ring);
  // Ends a watch; the process's capture is never destroyed.
  ~LandlineCapture();
  LandlineCapture(const LandlineCapture&) = delete;
  LandlineCapture& operator=(const LandlineCapture&) = delete;

  // On the main window's thread.
  bool OpenCapture();
  void CloseCapture();
  void HandleDeviceMessage(uint64_t kind);
  // The page's start and stop: the state goes back to normal first, which
  // also ends a running watch.
  void StartRequested();
  void StopRequested();

  bool IsOpen() const { return open_; }
  int32_t State() const { return state_; }

  // On the library's thread, through the registered callback.
  void HandleEvent(const LandlineEvent& event);

 private:
  bool OpenFailed(const CallerIdOps& ops);
  void SetNormal();
  void StartWatch();
  void Watch();

  const Library library_;
  const TelephonyLinks links_;
  CallerRing& ring_;
  const CallerIdOps* ops_ = nullptr;  // once bound
  std::atomic<bool> open_{false};
  std::atomic<int32_t> state_{kLandlineNormal};  // changed by exchange only
  CallPoster poster_;

  std::mutex watchLock_;
  std::condition_variable watchWake_;
  int watchers_ = 0;
};

}  // namespace vorna
