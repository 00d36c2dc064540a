/*
 * Detects whether ufw or firewalld is active and adds the UDP 53526 rule through that tool.
 * Detection reads ufw.conf first and only runs firewall-cmd --state, with a short timeout, when
 * ufw is not enabled. Each rule command gets a long timeout, and every failure is described in the
 * caller's message.
 */
#include "platform/root_helper/firewall.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/root_helper/run_program.h"

namespace vorna {
namespace {

constexpr char kUfwConf[] = "/etc/ufw/ufw.conf";
constexpr char kUfw[] = "/usr/sbin/ufw";
constexpr char kFirewallCmd[] = "/usr/bin/firewall-cmd";
constexpr int kStateTimeoutMs = 5000;
// firewall-cmd --permanent can take a while on a slow machine; a tool that
// hangs must not hold the helper's lock for good.
constexpr int kToolTimeoutMs = 60000;

// An all-blank line gives an empty view; otherwise "  ENABLED=yes\r" gives "ENABLED=yes".
std::string_view Trimmed(std::string_view text) {
  const char* blanks = " \t\r";
  size_t start = text.find_first_not_of(blanks);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(blanks) - start + 1);
}

}  // namespace

bool UfwEnabledIn(std::string_view ufwConf) {
  // A shell-style file: the last ENABLED= wins, the value may be quoted.
  bool enabled = false;
  size_t start = 0;
  // The <= bound also reads a last line that has no line feed; after it, start passes size and the
  // loop ends.
  while (start <= ufwConf.size()) {
    size_t end = ufwConf.find('\n', start);
    if (end == std::string_view::npos) end = ufwConf.size();
    std::string_view line = Trimmed(ufwConf.substr(start, end - start));
    if (line.substr(0, 8) == "ENABLED=") {
      std::string_view value = line.substr(8);
      // Quotes are stripped only when both ends match, so ENABLED="yes" counts and ENABLED="yes'
      // does not.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      enabled = value == "yes";
    }
    start = end + 1;
  }
  return enabled;
}

ActiveFirewall FindActiveFirewall() {
  std::ifstream conf(kUfwConf, std::ios::binary);
  if (conf) {
    std::string text{std::istreambuf_iterator<char>(conf), std::istreambuf_iterator<char>()};
    if (UfwEnabledIn(text)) return ActiveFirewall::kUfw;
  }
  if (RunProgram({kFirewallCmd, "--state"}, kStateTimeoutMs, false).Succeeded())
    return ActiveFirewall::kFirewalld;
  return ActiveFirewall::kNone;
}

int OpenFirewallForMobileCalls(std::string& message) {
  std::vector<std::vector<std::string>> commands;
  switch (FindActiveFirewall()) {
    case ActiveFirewall::kUfw:
      commands = {{kUfw, "allow", "53526/udp", "comment", "vornashanghu"}};
      break;
    case ActiveFirewall::kFirewalld:
      // The permanent rule for later boots, the runtime one for now.
      commands = {{kFirewallCmd, "--permanent", "--add-port=53526/udp"},
                  {kFirewallCmd, "--add-port=53526/udp"}};
      break;
    case ActiveFirewall::kNone:
      // With no active firewall there is nothing to open, and that counts as success.
      return 0;
  }
  int status = 0;
  for (const auto& command : commands) {
    ProgramRun run = RunProgram(command, kToolTimeoutMs, true);
    // Every command runs even after an earlier one fails, so a failed permanent rule still leaves
    // the runtime rule attempted.
    if (!run.Succeeded()) {
      message += DescribeProgramRun(command[0], run, kToolTimeoutMs) + "\n";
      status = 1;
    }
  }
  return status;
}

}  // namespace vorna
