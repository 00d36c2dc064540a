// The shop's mobile phone: call announcements by UDP, and who holds the port.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lab_command.h"
#include "lab_options.h"
#include "platform/port_owners.h"

namespace vorna::lab {
namespace {

// Used when --port is not given; the usage text repeats this number.
constexpr long kDefaultPort = 53526;

// Prints the group's usage text and returns the usage exit status, so every caller can return its
// result directly.
int Usage(std::ostream& err) {
  err << kMobileCommands.usage;
  return kExitUsage;
}

// Gives 0 to 15 for a hexadecimal digit in either case, or -1 for any other character. For example
// 'b' and 'B' both give 11.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// \xHH gives the byte, \\ one backslash; any other backslash stays.
std::optional<std::string> Unescape(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that is the last character has nothing to escape, so it is copied as it stands.
    if (text[i] != '\\' || i + 1 == text.size()) {
      bytes.push_back(text[i]);
    } else if (text[i + 1] == '\\') {
      bytes.push_back('\\');
      ++i;
    } else if (text[i + 1] == 'x') {
      // A missing digit counts the same as a non-hex one. Trace "a\x41": 'a' is copied, then high
      // 4 and low 1 give byte 0x41 ('A'), so the result is "aA".
      int high = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
      int low = i + 3 < text.size() ? HexDigit(text[i + 3]) : -1;
      // A short or bad escape such as "\x4" or "\xg1" rejects the whole text, and Run reports it
      // as a usage error.
      if (high < 0 || low < 0) return std::nullopt;
      bytes.push_back(static_cast<char>(high * 16 + low));
      // Steps over 'x' and both digits; the loop's own ++i then steps past the last digit.
      i += 3;
    } else {
      // For any other escape only the backslash is pushed here; the following character is copied
      // on the next pass.
      bytes.push_back(text[i]);
    }
  }
  return bytes;
}

int Send(const std::string& bytes, const std::string& host, long port, std::ostream& err) {
  addrinfo hints{};
  hints.ai_family = AF_INET;  // the client listens on IPv4
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  // The port goes in as a numeric service string, and the hints restrict the lookup to IPv4
  // datagrams.
  const int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (resolved != 0) {
    err << "vorna-lab: " << host << ": " << gai_strerror(resolved) << "\n";
    return kExitFailed;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int one = 1;  // a broadcast address is allowed
  // The && chain runs each step only if the one before it succeeded, and the datagram goes to the
  // first resolved address. A send that moves fewer bytes than requested also counts as a failure.
  bool sent = fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one)) == 0 &&
              sendto(fd, bytes.data(), bytes.size(), 0, found->ai_addr, found->ai_addrlen) ==
                  static_cast<ssize_t>(bytes.size());
  // errno is saved before close and freeaddrinfo run, because either could overwrite it before the
  // message is printed.
  const int error = errno;
  if (fd >= 0) close(fd);
  freeaddrinfo(found);
  if (!sent) {
    err << "vorna-lab: cannot send to " << host << " port " << port << ": " << std::strerror(error)
        << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err);
  const std::string& command = args[0];
  std::vector<std::string> words(args.begin() + 1, args.end());
  std::string host = "127.0.0.1";
  std::string portText = std::to_string(kDefaultPort);
  // --port is read before the command is checked, so all three commands accept it. A false result
  // from TakeOption ends in usage.
  if (!TakeOption(words, "--port", &portText)) return Usage(err);
  const std::optional<long> port = ParseNumber(portText, 1, 65535);
  if (!port) {
    err << "vorna-lab: --port takes 1 to 65535\n";
    return kExitUsage;
  }
  if (command == "listeners") {
    if (!words.empty()) return Usage(err);
    // The cast cannot truncate, because ParseNumber has already limited the port to 1 to 65535.
    out << OwnerListText(UdpPortOwnerNames(static_cast<uint16_t>(*port)));
    return kExitOk;
  }
  // Only call and send accept --to, and after the options exactly one word (NUMBER or TEXT) must
  // remain.
  if ((command != "call" && command != "send") || !TakeOption(words, "--to", &host) ||
      words.size() != 1)
    return Usage(err);
  // The number is not unescaped: "call 555" sends the bytes "tel:555".
  if (command == "call") return Send("tel:" + words[0], host, *port, err);
  std::optional<std::string> bytes = Unescape(words[0]);
  if (!bytes) {
    err << "vorna-lab: \\x takes two hexadecimal digits\n";
    return kExitUsage;
  }
  return Send(*bytes, host, *port, err);
}

}  // namespace

// Registers the group under "mobile" with its usage text and Run as its dispatcher.
const CommandGroup kMobileCommands = {
    "mobile",
    "  vorna-lab mobile call NUMBER [--to HOST] [--port P]\n"
    "                                    announce a call: the datagram \"tel:NUMBER\"\n"
    "                                    (default 127.0.0.1, port 53526; broadcast allowed)\n"
    "  vorna-lab mobile send TEXT [--to HOST] [--port P]\n"
    "                                    send TEXT as it stands (\\xHH for any byte)\n"
    "  vorna-lab mobile listeners [--port P]\n"
    "                                    the programs holding the UDP port\n",
    Run};

}  // namespace vorna::lab
