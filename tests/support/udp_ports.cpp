/*
 * Socket helpers for tests: a kernel-chosen free UDP port, a bound-port check read from /proc, an
 * IPv6 check, and one loopback datagram. PortHolder forks a child that binds the requested
 * sockets, answers over a pipe with one byte, and sleeps until it is killed. The constructor
 * blocks on that byte, so Holding() is settled when it returns.
 */
#include "udp_ports.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/port_owners.h"

namespace vorna::test {
namespace {

sockaddr_in Ipv4Any(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  return address;
}

// Only system calls: this runs in a child forked from a threaded test.
bool Bind(int family, int type, uint16_t port) {
  int fd = socket(family, type, 0);
  if (fd < 0) return false;
  if (family == AF_INET) {
    sockaddr_in address = Ipv4Any(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return false;
  } else {
    const int one = 1;
    // IPV6_V6ONLY stops the IPv6 socket from also claiming the IPv4 port, so it can sit beside the
    // IPv4 bind of the same number.
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_any;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return false;
  }
  // A datagram socket counts once bound; a TCP socket must also be listening.
  return type != SOCK_STREAM || listen(fd, 1) == 0;
}

}  // namespace

// Port 0 makes the kernel pick a free port, read back with getsockname. The socket is closed
// before returning, so the port is free only as of the call, and 0 means the bind failed.
uint16_t FreeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address = Ipv4Any(0);
  socklen_t length = sizeof(address);
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool UdpPortBound(uint16_t port) {
  // Read from the kernel's table, never probed with a bind of our own: a probe
  // holding the port for a moment could make the very bind it waits for fail.
  return !UdpSocketInodes("/proc/net/udp", port).empty();
}

bool HasIpv6() {
  int fd = socket(AF_INET6, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  bool usable = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return usable;
}

void SendUdpDatagram(uint16_t port, const std::string& bytes) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  close(fd);
}

PortHolder::PortHolder(const std::string& name, uint16_t port, Sockets sockets) {
  int ready[2];
  if (pipe(ready) != 0) return;
  // Cut to 15 bytes plus the terminator, the longest name PR_SET_NAME keeps.
  char comm[16] = {};
  std::strncpy(comm, name.c_str(), sizeof(comm) - 1);
  pid_ = fork();
  if (pid_ == 0) {
    // The child gets SIGKILL when its parent dies, so a crashed test leaves no port held.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    prctl(PR_SET_NAME, comm);
    bool held = (!sockets.udp4 || Bind(AF_INET, SOCK_DGRAM, port)) &&
                (!sockets.udp6 || Bind(AF_INET6, SOCK_DGRAM, port)) &&
                (!sockets.tcp || Bind(AF_INET, SOCK_STREAM, port));
    char answer = held ? '1' : '0';
    static_cast<void>(write(ready[1], &answer, 1));
    for (;;) pause();
  }
  close(ready[1]);
  char answer = '0';
  // A failed fork, or a child that exits before writing, leaves holding_ false: the parent's write
  // end is closed, so the read then ends without a byte.
  if (pid_ > 0 && read(ready[0], &answer, 1) == 1) holding_ = answer == '1';
  close(ready[0]);
}

PortHolder::~PortHolder() { Release(); }

void PortHolder::Release() {
  // pid_ is reset, so a later Release or the destructor does nothing. waitpid reaps the killed
  // child.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  holding_ = false;
}

}  // namespace vorna::test
