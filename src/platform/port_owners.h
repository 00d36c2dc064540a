#pragma once
// Which programs hold a UDP port, read from /proc: the socket inodes bound to
// the port (IPv4 and IPv6), the processes with a descriptor on one of them,
// and their names. Other users' processes, whose descriptors cannot be read,
// are left out. No commands are run and nothing is written.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vorna {

// Inodes of the sockets bound to `port` in one of /proc's UDP tables
// (/proc/net/udp or /proc/net/udp6).
std::set<std::string> UdpSocketInodes(const std::string& table, uint16_t port);

// Process names (/proc/<pid>/comm, raw bytes) in process-id order, each once.
// `procRoot` is the /proc to read; tests give a folder of their own.
std::vector<std::string> UdpPortOwnerNames(uint16_t port, const std::string& procRoot = "/proc");

// Appends `name` unless the list already holds exactly that name.
void AddOwnerName(std::vector<std::string>& names, const std::string& name);

// The names for a message: each converted from the locale's character set to
// UTF-8 (bytes that are not text in it are replaced) and followed by "\n".
std::string OwnerListText(const std::vector<std::string>& names);

}  // namespace vorna
