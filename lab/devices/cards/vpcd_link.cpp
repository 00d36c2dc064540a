#include "lab/devices/cards/vpcd_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace vorna::lab {
namespace {

enum Control : uint8_t { kPowerOff = 0, kPowerOn = 1, kReset = 2, kSendAtr = 4 };

// Half a message is never waited for longer than this: a reader that stops
// in the middle is gone.
constexpr auto kMessageLimit = std::chrono::seconds(5);
constexpr int kPollSlice = 200;  // ms, so a stop request is seen soon

enum class Got { kAll, kClosed, kStopped, kTimedOut };
using Clock = std::chrono::steady_clock;

// Reads exactly `size` bytes; `started` says a message is under way (bounded),
// `idleUntil` bounds the wait for the message to start.
Got ReadExactly(int fd, uint8_t* bytes, size_t size, bool started,
                const volatile std::sig_atomic_t& stop,
                std::optional<Clock::time_point> idleUntil = std::nullopt) {
  const auto until = Clock::now() + kMessageLimit;
  while (size > 0) {
    if (stop) return Got::kStopped;
    if (started && Clock::now() > until) return Got::kClosed;
    if (!started && idleUntil && Clock::now() > *idleUntil) return Got::kTimedOut;
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, kPollSlice);
    if (polled < 0 && errno != EINTR) return Got::kClosed;
    if (polled <= 0) continue;
    // The driver writes a message's length and its bytes separately; the
    // bytes wait for our acknowledgement of the length (Nagle), which must
    // not wait for a reply of ours (delayed acknowledgement): acknowledge
    // at once, every time, the kernel falls back otherwise.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    const ssize_t got = recv(fd, bytes, size, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return Got::kClosed;
    bytes += got;
    size -= static_cast<size_t>(got);
    started = true;
  }
  return Got::kAll;
}

bool Send(int fd, const Apdu& payload) {
  if (payload.size() > 0xffff) return false;
  std::vector<uint8_t> message = {static_cast<uint8_t>(payload.size() >> 8),
                                  static_cast<uint8_t>(payload.size() & 0xff)};
  message.insert(message.end(), payload.begin(), payload.end());
  size_t sent = 0;
  while (sent < message.size()) {
    const ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int ConnectToVirtualReader(uint16_t port, std::string& error) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = "no virtual PC/SC reader on 127.0.0.1:" + std::to_string(port) + " (" +
            std::strerror(errno) + "): is pcscd running with vsmartcard-vpcd?";
    close(fd);
    return -1;
  }
  // Commands and answers are small and go one at a time.
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

CardLeft ServeCard(int connection, VirtualStorageCard& card, std::optional<long> leaveAfter,
                   std::chrono::milliseconds powerWait, const volatile std::sig_atomic_t& stop,
                   const std::function<void()>& onPowered) {
  const auto powerDeadline = Clock::now() + powerWait;
  enum { kOff, kWaking, kReported } power = kOff;
  long answered = 0;
  std::vector<uint8_t> message;
  for (;;) {
    if (leaveAfter && answered >= *leaveAfter) return CardLeft::kAfterCommands;
    uint8_t length[2];
    Got got = ReadExactly(connection, length, sizeof length, false, stop,
                          power == kReported ? std::nullopt : std::optional(powerDeadline));
    if (got == Got::kTimedOut) return CardLeft::kNeverPowered;
    if (got == Got::kAll) {
      message.assign(static_cast<size_t>(length[0] << 8 | length[1]), 0);
      got = ReadExactly(connection, message.data(), message.size(), true, stop);
    }
    if (got == Got::kStopped) return CardLeft::kStopped;
    if (got == Got::kClosed) return CardLeft::kReaderClosed;
    if (message.size() != 1) {
      if (message.empty()) continue;
      if (!Send(connection, card.Answer(message))) return CardLeft::kReaderClosed;
      ++answered;
      continue;
    }
    switch (message[0]) {
      case kPowerOff:
        card.PowerOff();
        break;
      case kPowerOn:
      case kReset:
        card.PowerOn();
        if (power == kOff) power = kWaking;
        break;
      case kSendAtr:
        if (!Send(connection, card.Atr())) return CardLeft::kReaderClosed;
        // The reader knows the card once it has the ATR after powering it.
        if (power == kWaking) {
          power = kReported;
          onPowered();
        }
        break;
      default:  // a control this card does not know
        break;
    }
  }
}

}  // namespace vorna::lab
