#pragma once
// ICMP echo: does an IPv4 address answer, and how fast. Needs no root: a raw
// socket where the process holds CAP_NET_RAW, else the kernel's ICMP datagram
// socket (allowed when the process's group is inside net.ipv4.ping_group_range).
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vorna {

enum class EchoSocketKind { kRaw, kDatagram };

class EchoSocket {
 public:
  // Nothing when neither kind opens; `reason` then says why.
  static std::optional<EchoSocket> Open(std::string& reason);
  ~EchoSocket();
  EchoSocket(EchoSocket&& other) noexcept;
  EchoSocket& operator=(EchoSocket&&) = delete;
  EchoSocket(const EchoSocket&) = delete;
  EchoSocket& operator=(const EchoSocket&) = delete;
  int Fd() const { return fd_; }
  EchoSocketKind Kind() const { return kind_; }

 private:
  EchoSocket(int fd, EchoSocketKind kind) : fd_(fd), kind_(kind) {}
  int fd_;
  EchoSocketKind kind_;
};

// The first log line when no echo socket opens; the reason follows on a second.
inline constexpr char kEchoSocketFailed[] = "ping Ip时，创建socket失败 ";

// What one run waits for. Identifier and sequence as they stand in the
// message; on a datagram socket the identifier is the one the kernel gave it.
struct EchoExpectation {
  EchoSocketKind kind = EchoSocketKind::kDatagram;
  in_addr target{};
  uint8_t identifier[2] = {0, 0};
  uint8_t sequence[2] = {0, 0};
};

struct EchoVerdict {
  enum Action { kIgnore, kCount, kEndRound };
  Action action = kIgnore;
  uint32_t sendTime = 0;  // kCount: the send time carried by the reply
  std::string log;        // kEndRound: the log text, when there is one
};

// One received message: a raw socket's starts at the IP header, a datagram
// socket's at the ICMP header. Only an echo reply with our identifier and
// sequence from the pinged address counts.
EchoVerdict ClassifyEchoMessage(const uint8_t* data, size_t size, in_addr source,
                                const EchoExpectation& expect);

// Internet checksum (RFC 1071) of `size` bytes, as stored in the message.
uint16_t InternetChecksum(const uint8_t* data, size_t size);

class Pinger {
 public:
  // `timeout` in ms bounds sending and each round's wait for its reply;
  // `pause` ms follow each round.
  Pinger(const std::string& address, int echoes, int pause, int timeout);
  // Sends the echoes; true when at least one reply came back.
  bool Run();
  int Replies() const { return replies_; }
  int Total() const { return total_; }  // summed round-trip time, ms
  bool Valid() const { return valid_; }
  std::optional<EchoSocketKind> SocketKind() const { return socketKind_; }

 private:
  void ReceiveReply(int fd, const EchoExpectation& expect);

  int echoes_, pause_, timeout_;
  int total_ = 0;
  int replies_ = 0;
  in_addr address_{};
  bool valid_ = false;
  bool shortened_ = false;  // the receive time limit is cut to what a round has left
  std::optional<EchoSocketKind> socketKind_;
};

}  // namespace vorna
