#pragma once
// The telephony capture of the browser process: landline caller ID and mobile
// call announcements, started and stopped by the page through the main window.
#include <cstdint>

namespace vorna {

class LandlineCapture;
class MobileCapture;

// The telephony requests of the main window, handled on its thread.
class TelephonyRequests {
 public:
  virtual ~TelephonyRequests() = default;
  virtual void StartMobileCapture() = 0;
  virtual void StopMobileCapture() = 0;
  virtual void StartLandlineCapture() = 0;
  virtual void StopLandlineCapture() = 0;
  virtual void LandlineDeviceMessage(uint64_t kind) = 0;
};

// The requests served by a landline and a mobile capture.
class TelephonyCaptures : public TelephonyRequests {
 public:
  TelephonyCaptures(LandlineCapture& landline, MobileCapture& mobile)
      : landline_(landline), mobile_(mobile) {}
  void StartMobileCapture() override;
  void StopMobileCapture() override;
  void StartLandlineCapture() override;
  void StopLandlineCapture() override;
  void LandlineDeviceMessage(uint64_t kind) override;

 private:
  LandlineCapture& landline_;
  MobileCapture& mobile_;
};

// The process's capture, made on first use and never destroyed: the library
// from the program directory, the mobile port 53526 (or $VORNA_MOBILE_PORT),
// the process's caller rings, message boxes, channel and software log.
TelephonyRequests& ProcessTelephony();

// At exit, after the main loop and the channel are gone: closes the landline
// capture. From then on the capture's threads, which are never joined, reach
// neither the main window, the log nor the screen.
void ShutDownTelephony();

}  // namespace vorna
