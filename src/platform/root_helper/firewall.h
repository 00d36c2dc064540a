#pragma once
// The firewall port for mobile call announcements (UDP 53526). The client and
// the helper take the same look at which firewall is active.
#include <string>
#include <string_view>

namespace vorna {

enum class ActiveFirewall { kNone, kUfw, kFirewalld };

// ufw.conf text: true when its ENABLED= setting is yes.
bool UfwEnabledIn(std::string_view ufwConf);

// ufw when /etc/ufw/ufw.conf enables it, else firewalld when
// `firewall-cmd --state` succeeds, else none.
ActiveFirewall FindActiveFirewall();

// The port rule through the active firewall's tool (as root). Returns 0, or 1
// when a tool failed; `message` says which.
int OpenFirewallForMobileCalls(std::string& message);

}  // namespace vorna
