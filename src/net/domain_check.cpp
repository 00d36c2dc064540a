/*
 * Checks each channel entry on its own thread. A detached resolver thread resolves and pings the
 * name while the checker waits at most resolverWaitMs on the state they share. Only when that wait
 * runs out, or the resolved address gave no reply, are the entry's addresses pinged in parallel.
 * The address with the most replies, then the least total time, becomes the pin. Every thread
 * catches its own exceptions, and a thread that cannot be started ends its loop early instead of
 * throwing.
 */
#include "net/domain_check.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "net/pinger.h"

namespace vorna {
namespace {

constexpr int kResolvedEchoes = 4;
constexpr int kProbeEchoes = 2;
constexpr int kEchoPauseMs = 200;
constexpr int kEchoTimeoutMs = 2000;

// The resolver's outcome. Shared with the resolver thread, so one that ends
// after the check has given up on it still has somewhere to write.
struct ResolverState {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool silent = false;  // resolved, and its address did not answer
};

// Starts the resolver thread; nothing when no thread could be started.
std::shared_ptr<ResolverState> StartResolver(const std::string& domain,
                                             const DomainCheckServices& services) {
  auto state = std::make_shared<ResolverState>();
  try {
    // The lambda copies the domain and both functions and shares the state through a shared_ptr,
    // so the detached thread never refers to the caller's stack.
    std::thread([state, domain, resolve = services.resolve, ping = services.ping] {
      bool silent = false;
      try {
        const std::string address = resolve(domain);
        // An empty address, meaning no resolution, is not silent, so such a name needs no probe.
        // Only a resolved address with zero replies out of 4 is silent.
        silent = !address.empty() && ping(address, kResolvedEchoes).replies == 0;
      } catch (...) {  // a failed resolver counts as no answer from the name service
      }
      std::lock_guard<std::mutex> lock(state->mutex);
      state->done = true;
      state->silent = silent;
      state->ended.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // Without a resolver thread the name is neither checked nor pinned.
    return nullptr;
  }
  return state;
}

// Whether the name needs a pin: its resolver did not end in time, or it
// resolved to an address that did not answer.
bool NeedsProbe(ResolverState& state, int waitMs) {
  std::unique_lock<std::mutex> lock(state.mutex);
  // The predicate covers spurious wakeups and a notify that came before the wait began.
  state.ended.wait_for(lock, std::chrono::milliseconds(waitMs), [&state] { return state.done; });
  return !state.done || state.silent;
}

std::optional<HostPin> ProbeCandidates(const ChannelEntry& entry,
                                       const DomainCheckServices& services) {
  std::mutex mutex;  // guards the choice
  ProbeChoice choice;
  std::vector<std::thread> probes;
  for (const auto& address : entry.addresses) {
    try {
      // Every probe is joined below, before the mutex and choice captured by reference go out of
      // scope.
      probes.emplace_back([&, address] {
        PingResult result;
        try {
          result = services.ping(address, kProbeEchoes);
        } catch (...) {
        }
        // A probe with no replies, or whose ping threw, offers nothing.
        if (result.replies <= 0) return;
        std::lock_guard<std::mutex> lock(mutex);
        choice.Offer(result.total, result.replies, address);
      });
    } catch (const std::system_error&) {
      // Stops starting probes, but the ones already running are still joined and used.
      break;
    }
  }
  for (auto& probe : probes) probe.join();
  // No probe started or none answered: the name gets no pin.
  if (probes.empty() || choice.address.empty()) return std::nullopt;
  return HostPin{choice.address, entry.domain};
}

std::optional<HostPin> CheckDomain(const ChannelEntry& entry, const DomainCheckServices& services) {
  std::shared_ptr<ResolverState> resolver = StartResolver(entry.domain, services);
  if (!resolver || !NeedsProbe(*resolver, services.resolverWaitMs)) return std::nullopt;
  return ProbeCandidates(entry, services);
}

std::string ResolveIpv4(const std::string& domain) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Only the first result of the IPv4 lookup is used.
  if (getaddrinfo(domain.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return {};
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, &freeaddrinfo);
  if (found->ai_family != AF_INET || found->ai_addr == nullptr) return {};
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) == nullptr) return {};
  return text;
}

PingResult PingAddress(const std::string& address, int echoes) {
  Pinger pinger(address, echoes, kEchoPauseMs, kEchoTimeoutMs);
  pinger.Run();
  return {pinger.Replies(), pinger.Total()};
}

}  // namespace

bool ProbeChoice::Offer(int total, int count, const std::string& probeAddress) {
  if (count <= 0) return false;
  // Offers of (90 ms, 3 replies), then (60, 3), then (400, 4) leave the last one chosen; a tie in
  // both count and time keeps the earlier offer.
  if (count > bestCount || (count == bestCount && total < bestTotal)) {
    bestCount = count;
    bestTotal = total;
    address = probeAddress;
    return true;
  }
  return false;
}

DomainCheckServices SystemDomainCheckServices() { return {ResolveIpv4, PingAddress}; }

std::vector<HostPin> CheckDomains(const std::vector<ChannelEntry>& entries,
                                  const DomainCheckServices& services) {
  // One slot per entry keeps the pins in entry order whichever thread ends first, and each thread
  // writes only its own slot.
  std::vector<std::optional<HostPin>> found(entries.size());
  std::vector<std::thread> checks;
  for (size_t i = 0; i < entries.size(); ++i) {
    try {
      checks.emplace_back([&, i] {
        try {
          found[i] = CheckDomain(entries[i], services);
        } catch (...) {  // this name stays unpinned
        }
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  // The references captured by every check stay valid because all checks are joined here before
  // they are read.
  for (auto& check : checks) check.join();
  std::vector<HostPin> pins;
  for (auto& pin : found)
    if (pin) pins.push_back(std::move(*pin));
  return pins;
}

}  // namespace vorna
