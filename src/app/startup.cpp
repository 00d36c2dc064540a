#include "app/startup.h"

#include <string>
#include <system_error>
#include <thread>

#include "config/ini_file.h"
#include "config/paths.h"
#include "log/log.h"
#include "platform/root_helper/firewall.h"
#include "platform/root_helper/helper_launcher.h"

namespace vorna {

bool HandleClearCacheRequest() {
  std::string config = ConfigFilePath();
  if (ReadIniInt(config, "Cache", "clearCache", 0) != 1) return false;
  WriteIniString(config, "Cache", "clearCache", "0");
  ClearProfileFolder();
  return true;
}

bool EnsureFirewallRule(const std::string& iniPath, const std::function<void()>& addRule) {
  if (ReadIniInt(iniPath, "addFirewall", "isAdd", 0) != 0) return false;
  if (addRule) addRule();
  // Recorded even when the rule failed: it is tried once per installation.
  WriteIniString(iniPath, "addFirewall", "isAdd", "1");
  return true;
}

void AddFirewallRuleForMobileCalls() {
  // Mobile call announcements arrive on UDP 53526. Without an active firewall
  // there is nothing to open, and no reason to ask for a password. Finding
  // out may run the firewall's own tool for seconds: on a thread of its own,
  // not in front of the first page.
  try {
    std::thread([] {
      if (FindActiveFirewall() == ActiveFirewall::kNone) return;
      StartRootHelper({"open-firewall"}, [](const HelperRun& run) {
        if (!run.Succeeded())
          WriteSoftwareLog(Utf8ToUtf16(DescribeHelperRun("open-firewall", run)));
      });
    }).detach();
  } catch (const std::system_error&) {
    WriteSoftwareLog(u"open-firewall: not started (no thread)");
  }
}

}  // namespace vorna
