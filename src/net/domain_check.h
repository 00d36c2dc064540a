#pragma once
// The check of the channel list's host names: each one is resolved by the
// system's name service and its address pinged; for a name that does not
// resolve in time or whose address stays silent, the server's addresses are
// probed and the best-answering one becomes its pin.
#include <functional>
#include <string>
#include <vector>

#include "net/channel_list.h"
#include "platform/root_helper/host_rules.h"

namespace vorna {

// The best probe of one name so far. More replies win; at equal counts the
// smaller summed time wins (0 too: replies within the millisecond); equal
// sums keep the first.
struct ProbeChoice {
  int bestTotal = 0;
  int bestCount = 0;
  std::string address;  // empty until a probe answers
  // True when this probe became the best.
  bool Offer(int total, int count, const std::string& probeAddress);
};

struct PingResult {
  int replies = 0;
  int total = 0;  // ms
};

// What the check asks of the outside world; tests put their own in.
struct DomainCheckServices {
  // The name's first IPv4 address as text; empty when it does not resolve.
  std::function<std::string(const std::string& domain)> resolve;
  std::function<PingResult(const std::string& address, int echoes)> ping;
  int resolverWaitMs = 4000;  // the name service may take longer; the check does not wait
};

// getaddrinfo (thread-safe, IPv4 only) and Pinger(address, echoes, 200, 2000).
DomainCheckServices SystemDomainCheckServices();

// Checks every entry at once and returns the pins to make, in entry order.
// A resolver that outlives its wait finishes on its own and touches nothing
// the check has released.
std::vector<HostPin> CheckDomains(const std::vector<ChannelEntry>& entries,
                                  const DomainCheckServices& services);

}  // namespace vorna
