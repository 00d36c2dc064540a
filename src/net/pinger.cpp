/*
 * Sends ICMP echo requests to one IPv4 address and counts the matching replies and their summed
 * round-trip time. EchoSocket::Open picks a raw socket or the kernel's ICMP datagram socket.
 * Pinger::Run builds each 12-byte request with a checksum and a little-endian send time and sends
 * it, then ReceiveReply reads messages until ClassifyEchoMessage counts one, ends the round, or
 * the round's time runs out. Replies and the total add up across all rounds of one Pinger. A
 * receive limit that one round cuts short is restored at the start of the next round.
 */
#include "net/pinger.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "net/net_log.h"
#include "platform/root_helper/host_rules.h"

namespace vorna {
namespace {

// Type, code, checksum, identifier and sequence make the 8-byte ICMP header; the 4-byte send time
// follows it.
constexpr size_t kEchoSize = 12;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEchoReply = 0;

// Low 32 bits of the monotonic clock in ms: the send time a request carries.
uint32_t TickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The low 32 bits wrap about every 49.7 days; the round wait below subtracts two readings
  // unsigned, so a wrap between them still gives the gap.
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000);
}

// The byte order is fixed little-endian whatever the host's, so LoadLe32 reads back exactly what
// StoreLe32 wrote.
void StoreLe16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void StoreLe32(uint8_t* at, uint32_t value) {
  StoreLe16(at, value);
  StoreLe16(at + 2, value >> 16);
}

uint32_t LoadLe32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

timeval Milliseconds(int ms) {
  if (ms < 1) ms = 1;  // zero would mean waiting for ever
  // For example, 1500 ms gives {1 s, 500000 µs}, and 0 or a negative value becomes 1 ms.
  return timeval{ms / 1000, (ms % 1000) * 1000};
}

// An empty log ends the round silently; ReceiveReply writes a non-empty one.
EchoVerdict EndRound(std::string log = {}) { return {EchoVerdict::kEndRound, 0, std::move(log)}; }

}  // namespace

std::optional<EchoSocket> EchoSocket::Open(std::string& reason) {
  // A raw socket needs CAP_NET_RAW; without it the kernel refuses and the
  // datagram socket is the way.
  int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd >= 0) return EchoSocket(fd, EchoSocketKind::kRaw);
  fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd >= 0) return EchoSocket(fd, EchoSocketKind::kDatagram);
  // errno here is from the datagram attempt: EACCES means the sysctl range leaves out the
  // process's group.
  reason = errno == EACCES ? "net.ipv4.ping_group_range excludes this user" : std::strerror(errno);
  return std::nullopt;
}

EchoSocket::EchoSocket(EchoSocket&& other) noexcept : fd_(other.fd_), kind_(other.kind_) {
  // The moved-from object holds -1, so its destructor closes nothing.
  other.fd_ = -1;
}

EchoSocket::~EchoSocket() {
  if (fd_ >= 0) close(fd_);
}

uint16_t InternetChecksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  // Words are summed as they lie in memory and the complement is stored the same way; the
  // one's-complement sum does not depend on byte order, so the wire bytes come out right on either
  // host.
  for (size_t i = 0; i + 1 < size; i += 2) {
    uint16_t word;
    std::memcpy(&word, data + i, 2);
    sum += word;
  }
  // An odd last byte is padded with a zero byte after it in memory order.
  if (size % 2) {
    uint16_t word = 0;
    std::memcpy(&word, data + size - 1, 1);
    sum += word;
  }
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  // The loop above folds carries back in: 0x1FFFE becomes 0xFFFE + 1 = 0xFFFF.
  return static_cast<uint16_t>(~sum);
}

EchoVerdict ClassifyEchoMessage(const uint8_t* data, size_t size, in_addr source,
                                const EchoExpectation& expect) {
  const uint8_t* icmp = data;
  if (expect.kind == EchoSocketKind::kRaw) {
    // 20 bytes is the smallest IPv4 header, so a message no longer than that holds no ICMP part.
    if (size <= 20) return EndRound();
    // The low nibble of the first byte counts 32-bit words: 0x45 gives 20 bytes, 0x46 gives 24.
    const size_t headerLength = size_t{data[0] & 0x0Fu} * 4;
    if (size < headerLength + kEchoSize)
      return EndRound("too few bytes,ip header length:" + std::to_string(headerLength));
    icmp = data + headerLength;
  } else if (size < kEchoSize) {
    return EndRound();
  }
  // Anything that is not the reply to this request, such as another process's ping or an echo
  // request seen on a raw socket, is kIgnore, so the round keeps waiting.
  if (icmp[0] != kEchoReply || std::memcmp(icmp + 4, expect.identifier, 2) != 0 ||
      std::memcmp(icmp + 6, expect.sequence, 2) != 0)
    return {};
  // A raw socket sees every ICMP message of the machine, and a datagram socket
  // takes replies from anyone: only the pinged address answers for itself.
  if (source.s_addr != expect.target.s_addr) return {};
  // Offset 8 holds the send time the request carried, read back little-endian as it was stored.
  return {EchoVerdict::kCount, LoadLe32(icmp + 8), {}};
}

Pinger::Pinger(const std::string& address, int echoes, int pause, int timeout)
    : echoes_(echoes), pause_(pause), timeout_(timeout) {
  valid_ = ParseDottedQuad(address, &address_);
}

bool Pinger::Run() {
  if (!valid_) {
    NetLog("无效IP地址");
    return false;
  }
  std::string reason;
  std::optional<EchoSocket> socket = EchoSocket::Open(reason);
  if (!socket) {
    NetLog(std::string(kEchoSocketFailed) + "\n" + reason);
    return false;
  }
  socketKind_ = socket->Kind();
  const int fd = socket->Fd();
  // The same limit bounds each send and, until ReceiveReply shortens it, each receive.
  const timeval limit = Milliseconds(timeout_);
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit)) != 0) {
    NetLog("ping Ip时，设置接受超时失败");
    return false;
  }
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit)) != 0) {
    NetLog("ping Ip时，设置发送超时失败");
    return false;
  }

  EchoExpectation expect;
  expect.kind = socket->Kind();
  expect.target = address_;
  uint8_t request[kEchoSize] = {kEchoRequest, 0};
  // The identifier comes from the process id and the sequence from the thread id, each cut to 16
  // bits.
  StoreLe16(request + 4, static_cast<uint32_t>(getpid()));
  StoreLe16(request + 6, static_cast<uint32_t>(gettid()));
  std::memcpy(expect.identifier, request + 4, 2);
  std::memcpy(expect.sequence, request + 6, 2);
  // A raw socket sends the identifier as written; a datagram socket's kernel overwrites it, so it
  // is learnt after the first send.
  bool identifierKnown = expect.kind == EchoSocketKind::kRaw;

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = address_;
  for (int round = 0; round < echoes_; ++round) {
    // The checksum field must be zero while the checksum is computed; it changes each round
    // because the send time does.
    StoreLe16(request + 2, 0);
    StoreLe32(request + 8, TickCount());
    const uint16_t checksum = InternetChecksum(request, kEchoSize);
    std::memcpy(request + 2, &checksum, 2);
    if (sendto(fd, request, kEchoSize, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) continue;  // timed out: next round at once
      NetLog("send error code:" + std::to_string(errno) + "(when ping)");
    }
    if (!identifierKnown) {
      // The kernel puts its own identifier (the socket's "port") in every
      // request and hands this socket only the replies that carry it.
      sockaddr_in bound{};
      socklen_t length = sizeof(bound);
      // The port is nonzero only once the kernel has bound the socket; until then expect keeps the
      // pid-based identifier.
      if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0 &&
          bound.sin_port != 0) {
        std::memcpy(expect.identifier, &bound.sin_port, 2);
        identifierKnown = true;
      }
    }
    // At most one reply is counted per round.
    ReceiveReply(fd, expect);
    if (pause_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_));
  }
  return replies_ > 0;
}

void Pinger::ReceiveReply(int fd, const EchoExpectation& expect) {
  const timeval full = Milliseconds(timeout_);
  // A limit cut short by the previous round is set back to the full timeout first; if that fails
  // the flag stays set and the next round tries again.
  if (shortened_ && setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &full, sizeof(full)) == 0)
    shortened_ = false;
  const uint32_t started = TickCount();
  uint8_t buffer[1024];
  for (;;) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    ssize_t n =
        recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK)
        NetLog("recevie error code:" + std::to_string(errno) + "(when ping)");
      return;
    }
    EchoVerdict verdict =
        ClassifyEchoMessage(buffer, static_cast<size_t>(n), from.sin_addr, expect);
    if (verdict.action == EchoVerdict::kEndRound) {
      if (!verdict.log.empty()) NetLog(verdict.log);
      return;
    }
    if (verdict.action == EchoVerdict::kCount) {
      ++replies_;
      const uint32_t now = TickCount();
      if (now > verdict.sendTime) {
        // A forged send time must not overflow the sum.
        const uint32_t elapsed = now - verdict.sendTime;
        // With total_ at 2147483000 and 1000 ms elapsed, INT_MAX - total_ is 647, so total_
        // becomes INT_MAX instead of wrapping.
        total_ = elapsed > static_cast<uint32_t>(INT_MAX - total_)
                     ? INT_MAX
                     : total_ + static_cast<int>(elapsed);
      }
      return;
    }
    // Someone else's message: wait on, but only for what is left of this
    // round, or a steady stream of other traffic would hold the round open.
    const uint32_t waited = TickCount() - started;
    // A zero or negative timeout counts as 1 ms, so the comparison still ends the round.
    if (waited >= static_cast<uint32_t>(timeout_ > 0 ? timeout_ : 1)) return;
    // With a timeout of 1000 and 300 ms waited, the next recvfrom gets a 700 ms limit.
    const timeval left = Milliseconds(timeout_ - static_cast<int>(waited));
    // If the limit cannot be cut, the round ends rather than waiting the full time again.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &left, sizeof(left)) != 0) return;
    shortened_ = true;
  }
}

}  // namespace vorna
