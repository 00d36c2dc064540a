#pragma once
// The requests vorna-root-helper accepts, read from its arguments. Everything
// is checked here, before the helper touches anything.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/root_helper/host_rules.h"

namespace vorna {

// pin-hosts ADDRESS DOMAIN [ADDRESS DOMAIN ...]   (1 to 64 pairs)
// unpin-hosts DOMAIN ...                           (1 to 64)
// open-firewall
enum class HelperRequestKind { kPinHosts, kUnpinHosts, kOpenFirewall };

inline constexpr size_t kMaxHelperPins = 64;

struct HelperRequest {
  HelperRequestKind kind = HelperRequestKind::kOpenFirewall;
  std::vector<HostPin> pins;         // pin-hosts
  std::vector<std::string> domains;  // unpin-hosts
};

// `args` starts with the request name. Nothing when anything is off: an
// unknown request, a wrong count, an address that is not a strict dotted
// quad, a name that may not be pinned, or a name given twice (ASCII
// case-insensitively); `reason` then says which.
std::optional<HelperRequest> ParseHelperRequest(const std::vector<std::string_view>& args,
                                                std::string& reason);

}  // namespace vorna
