#pragma once
// Mobile calls: a receive thread listens for UDP announcements ("tel:NUMBER")
// on all interfaces, puts each number in the mobile ring and, while enabled,
// posts UM_PHONE_CALL (lParam 0). When the port is held by other programs the
// user is told which ones to close.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/unique_fd.h"
#include "telephony/caller_rings.h"
#include "telephony/telephony_links.h"

namespace vorna {

inline constexpr uint16_t kMobileCallPort = 53526;

class MobileCapture {
 public:
  struct Options {
    uint16_t port = kMobileCallPort;
    // Makes the receive socket (a file descriptor, or -1); empty for a UDP
    // socket over IPv4.
    std::function<int()> openSocket;
  };

  MobileCapture(Options options, TelephonyLinks links, CallerRing& ring);
  // Wakes the receive thread and waits for it; the process's capture is
  // never destroyed and listens until the process ends.
  ~MobileCapture();
  MobileCapture(const MobileCapture&) = delete;
  MobileCapture& operator=(const MobileCapture&) = delete;

  // On the main window's thread. Start unmutes and starts the receive thread
  // unless one runs; Stop only mutes: numbers still fill the ring.
  void Start();
  void Stop() { enabled_ = false; }

  bool Enabled() const { return enabled_; }
  bool Running() const { return running_; }

 private:
  void Receive();
  void ReceiveLoop(int socket);

  const Options options_;
  const TelephonyLinks links_;
  CallerRing& ring_;
  std::atomic<bool> enabled_{true};
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  UniqueFd wake_;  // an eventfd that ends the receive thread
  std::thread thread_;
};

}  // namespace vorna
