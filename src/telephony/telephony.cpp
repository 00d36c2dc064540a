/*
 * Builds the process's one telephony capture on first use and never destroys it: a landline
 * capture and a mobile capture. Both use links that route message boxes, posts and sends to the
 * main window, and log lines through one exit gate. TelephonyCaptures forwards the main window's
 * requests to the two captures by reference. ShutDownTelephony closes the gate before stopping the
 * landline capture, so from then on every link call from the capture threads, which are never
 * joined, does nothing.
 */
#include "telephony/telephony.h"

#include <cstdlib>
#include <shared_mutex>

#include "log/log.h"
#include "platform/main_window_address.h"
#include "platform/message_box.h"
#include "platform/never_destroyed.h"
#include "telephony/caller_rings.h"
#include "telephony/landline_capture.h"
#include "telephony/mobile_capture.h"

namespace vorna {
namespace {

// Closed at shutdown: the capture's threads then keep away from what exit
// tears down (the channel's tables, the log's paths, GTK).
class ExitGate {
 public:
  // Pass runs the action under a shared lock, so several threads can pass at once; after Close the
  // action is dropped without any notice to the caller.
  template <typename Action>
  void Pass(const Action& action) {
    std::shared_lock guard(lock_);
    if (!closed_) action();
  }
  // Close takes the lock exclusively, so it returns only after every action already inside Pass
  // has finished; nothing passes the gate afterwards.
  void Close() {
    std::unique_lock guard(lock_);
    closed_ = true;
  }

 private:
  std::shared_mutex lock_;
  bool closed_ = false;
};

ExitGate& Gate() {
  // NeverDestroyed keeps the gate alive through exit, while threads that were never joined may
  // still call Pass on it.
  static NeverDestroyed<ExitGate> gate;
  return gate.get();
}

// Each link wraps its work in the gate, and post and send call FindMainWindow on every call rather
// than keeping a handle.
TelephonyLinks ProcessLinks() {
  TelephonyLinks links;
  links.showMessage = [](const std::string& text, const std::string& caption) {
    Gate().Pass([&] { ShowMessageBox(text, caption); });
  };
  links.post = [](uint32_t message, uint64_t wParam, int64_t lParam) {
    Gate().Pass([&] { PostWindowMessage(FindMainWindow(), message, wParam, lParam); });
  };
  links.send = [](uint32_t message, uint64_t wParam, int64_t lParam) {
    Gate().Pass([&] { SendWindowMessage(FindMainWindow(), message, wParam, lParam); });
  };
  links.log = [](const std::u16string& text) { Gate().Pass([&] { WriteSoftwareLog(text); }); };
  return links;
}

// $VORNA_MOBILE_PORT lets a test client or a second client on one machine
// listen elsewhere.
uint16_t MobilePort() {
  const char* text = std::getenv("VORNA_MOBILE_PORT");
  if (text == nullptr) return kMobileCallPort;
  char* end = nullptr;
  // Only a whole decimal number from 1 to 65535 is taken: "53527" gives 53527, while "", "80x",
  // "0" or "70000" all fall back to kMobileCallPort.
  long port = std::strtol(text, &end, 10);
  return *text != '\0' && *end == '\0' && port > 0 && port <= 65535 ? static_cast<uint16_t>(port)
                                                                    : kMobileCallPort;
}

struct ProcessCapture {
  // Members are built in declaration order, so landline and mobile exist before requests binds
  // references to them.
  ProcessCapture()
      : landline(ProcessCallerIdLibrary, ProcessLinks(), LandlineCallerRing()),
        mobile({MobilePort(), {}}, ProcessLinks(), MobileCallerRing()),
        requests(landline, mobile) {}
  LandlineCapture landline;
  MobileCapture mobile;
  TelephonyCaptures requests;
};

ProcessCapture& Capture() {
  // Made by whichever of ProcessTelephony or ShutDownTelephony is called first.
  static NeverDestroyed<ProcessCapture> capture;
  return capture.get();
}

}  // namespace

void TelephonyCaptures::StartMobileCapture() { mobile_.Start(); }
void TelephonyCaptures::StopMobileCapture() { mobile_.Stop(); }
void TelephonyCaptures::StartLandlineCapture() { landline_.StartRequested(); }
void TelephonyCaptures::StopLandlineCapture() { landline_.StopRequested(); }
void TelephonyCaptures::LandlineDeviceMessage(uint64_t kind) {
  landline_.HandleDeviceMessage(kind);
}

TelephonyRequests& ProcessTelephony() { return Capture().requests; }

void ShutDownTelephony() {
  // The gate closes first, so anything the landline stop shows, posts or logs through the links is
  // dropped.
  Gate().Close();
  Capture().landline.StopRequested();  // closes, and ends a watch of an unplugged box
}

}  // namespace vorna
