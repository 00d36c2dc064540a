#pragma once
// UDP ports for tests: a free port, whether one is bound, a datagram to a
// loopback port, and a child process with a chosen name that holds a port the
// way another program would.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace vorna::test {

// A UDP port that nothing on this machine holds right now.
uint16_t FreeUdpPort();
// Whether a UDP socket is bound to the port on IPv4 (in /proc/net/udp).
bool UdpPortBound(uint16_t port);
bool HasIpv6();
// Sends the bytes as one datagram to 127.0.0.1:port.
void SendUdpDatagram(uint16_t port, const std::string& bytes);

// A child process named `name` (its /proc/<pid>/comm) holding `port`, bound
// without SO_REUSEADDR so nobody else can have it; it ends with the object.
class PortHolder {
 public:
  struct Sockets {
    bool udp4 = true;
    bool udp6 = false;  // IPv6 only, beside the IPv4 one
    bool tcp = false;   // a TCP listener on the same port number
  };
  PortHolder(const std::string& name, uint16_t port, Sockets sockets);
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

  bool Holding() const { return holding_; }  // every socket asked for was bound
  void Release();                            // ends the child now

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

}  // namespace vorna::test
