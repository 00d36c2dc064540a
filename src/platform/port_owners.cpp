/*
 * Finds which processes hold a UDP port by reading /proc. Socket inodes bound to the port come
 * from net/udp and net/udp6. Each numeric /proc entry's fd folder is then searched for a socket
 * link to one of those inodes, and every matching process's comm name is kept once, in pid order.
 */
#include "platform/port_owners.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "config/text_encoding.h"

namespace vorna {

// A row: "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...".
std::set<std::string> UdpSocketInodes(const std::string& table, uint16_t port) {
  std::set<std::string> inodes;
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream row(line);
    // All ten leading fields must parse; shorter rows are skipped.
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(row >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode))
      continue;
    const size_t colon = local.rfind(':');
    if (colon == std::string::npos || colon + 1 == local.size()) continue;
    char* end = nullptr;
    // The local address ends in the port as hex, e.g. 0100007F:D116 gives 0xD116 = 53526; end must
    // reach the string's end, or the row is ignored.
    unsigned long localPort = std::strtoul(local.c_str() + colon + 1, &end, 16);
    if (*end == '\0' && localPort == port && inode != "0") inodes.insert(inode);
  }
  return inodes;
}

namespace {

std::vector<long> ProcessIds(const std::string& procRoot) {
  std::vector<long> pids;
  DIR* dir = opendir(procRoot.c_str());
  if (!dir) return pids;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // Only names that are wholly a positive decimal number count, so entries such as self, net, .
    // and .. are skipped; the empty check is there because strtol accepts an empty string.
    if (entry->d_name[0] != '\0' && *end == '\0' && pid > 0) pids.push_back(pid);
  }
  closedir(dir);
  // This sort gives the pid order in which owner names are returned.
  std::sort(pids.begin(), pids.end());
  return pids;
}

bool HoldsOneOf(const std::string& fdFolder, const std::set<std::string>& inodes) {
  DIR* dir = opendir(fdFolder.c_str());
  if (!dir) return false;  // gone, or another user's
  bool holds = false;
  char target[64];
  while (!holds) {
    dirent* entry = readdir(dir);
    if (!entry) break;
    // Entries that are not links, such as . and .., give n <= 0 and are skipped; at most 63 bytes
    // of a target are read.
    ssize_t n = readlinkat(dirfd(dir), entry->d_name, target, sizeof(target) - 1);
    if (n <= 0) continue;
    std::string link(target, static_cast<size_t>(n));
    // "socket:[INODE]"
    if (link.rfind("socket:[", 0) != 0 || link.back() != ']') continue;
    // For socket:[12345], offset 8 skips the eight-character prefix and the length drops the
    // closing bracket, leaving 12345.
    holds = inodes.count(link.substr(8, link.size() - 9)) > 0;
  }
  closedir(dir);
  return holds;
}

std::string ProcessName(const std::string& commFile) {
  std::ifstream in(commFile, std::ios::binary);
  std::string name;
  // Only the first line is kept, which drops comm's trailing newline.
  std::getline(in, name);
  return name;
}

}  // namespace

void AddOwnerName(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

std::vector<std::string> UdpPortOwnerNames(uint16_t port, const std::string& procRoot) {
  std::set<std::string> inodes = UdpSocketInodes(procRoot + "/net/udp", port);
  inodes.merge(UdpSocketInodes(procRoot + "/net/udp6", port));
  std::vector<std::string> names;
  if (inodes.empty()) return names;
  for (long pid : ProcessIds(procRoot)) {
    const std::string folder = procRoot + "/" + std::to_string(pid) + "/";
    if (!HoldsOneOf(folder + "fd", inodes)) continue;
    std::string name = ProcessName(folder + "comm");
    if (!name.empty()) AddOwnerName(names, name);
  }
  return names;
}

std::string OwnerListText(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    std::u16string wide = AnsiToWide(name);
    if (wide.empty()) wide = Utf8ToUtf16(name);  // not text in the locale: replace what is broken
    text += Utf16ToUtf8(wide) + "\n";
  }
  return text;
}

}  // namespace vorna
