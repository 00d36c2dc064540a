#pragma once
// The channel list: which of the shop's host names to check and the addresses
// the server offers for each. The server's answer is outside input; decoding
// it never throws, and every failure is one log text.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorna {

struct ChannelEntry {
  std::string domain;
  std::vector<std::string> addresses;  // in list order
};

struct ChannelList {
  std::vector<ChannelEntry> entries;
  bool failed = false;  // a step logged a failure
};

using NetLogSink = std::function<void(const std::string&)>;

// Only this many domains, and addresses per domain, are checked.
inline constexpr size_t kMaxChannelDomains = 64;
inline constexpr size_t kMaxChannelAddresses = 64;

// The list's address for a deployment's ChannelHost: a bare "host[:port]" is
// fetched over plain HTTP, a value with a scheme is the origin itself.
std::string ChannelListUrl(const std::string& channelHost);

// The response body to entries: the JSON object's "code" must be 100, its
// "data" the Base64 of the list masked with the client's key (trailing '='
// and white space stripped, white space inside skipped, '=' inside or any
// other byte refused); the list is an array of {"domain", "ip"} objects
// merged by domain. Names that may not be pinned are skipped.
ChannelList DecodeChannelList(std::string_view body, const NetLogSink& log);

}  // namespace vorna
