#pragma once
// Rules the client and vorna-root-helper share: which names may be pinned,
// which address texts count, and how pins go into the hosts file and come
// out again. Pure functions on bytes; nothing here opens a file.
#include <netinet/in.h>

#include <string>
#include <string_view>
#include <vector>

namespace vorna {

// A name that may go into the hosts file (a root-owned file, so nothing else
// may): dot-separated labels of 1 to 63 letters, digits, '-' or '_', at most
// 253 characters, no leading or trailing dot, not localhost or under it.
bool IsPinnableHostName(std::string_view name);

// A strict dotted quad: four decimal parts 0 to 255, no leading zeros, and
// neither 0.0.0.0 nor 255.255.255.255. `address`, when given, gets it in
// network order.
bool ParseDottedQuad(std::string_view text, in_addr* address = nullptr);

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

struct HostPin {
  std::string address;
  std::string domain;
};

// Whether `line` maps `domain`: ignoring everything from its first '#', a
// field after the address equals it, ASCII case-insensitively.
bool HostsLineMaps(std::string_view line, std::string_view domain);

// Our own lines: "ADDRESS DOMAIN # vorna-pin", and an original line that
// mapped a pinned domain kept behind "#vorna-off# ".
inline constexpr std::string_view kPinMark = " # vorna-pin";
inline constexpr std::string_view kDisabledMark = "#vorna-off# ";

// The file as written back with nothing to change: a last line without line
// feed gets one, blank lines at the end go.
std::string NormalizedHostsText(std::string_view text);

// Per domain: our old pin lines go (a crashed run's too), every other line
// that maps it is disabled; then the pin lines follow in the given order.
// Every other line stays byte for byte.
std::string PinHostsText(std::string_view text, const std::vector<HostPin>& pins);

// The domains' pin lines go and the lines disabled for them come back (a line
// that also maps a domain still pinned stays disabled until that one goes).
std::string UnpinHostsText(std::string_view text, const std::vector<std::string>& domains);

}  // namespace vorna
