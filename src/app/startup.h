#pragma once
// Start-up steps that need no display, kept apart so they can be tested.
#include <functional>
#include <string>

namespace vorna {

// [Cache] clearCache of the configuration file: 1 means empty the profile
// folder now (and reset the key to 0). Returns true when the folder was cleared.
bool HandleClearCacheRequest();

// Runs `addRule` once per installation, recorded as [addFirewall] isAdd=1 in
// `iniPath`. Returns true when the rule was attempted now.
bool EnsureFirewallRule(const std::string& iniPath, const std::function<void()>& addRule);
// The real rule: when ufw or firewalld is active, vorna-root-helper
// open-firewall. Returns at once: the firewall is looked for on a thread of
// its own, and a failure is logged when the helper ends.
void AddFirewallRuleForMobileCalls();

}  // namespace vorna
