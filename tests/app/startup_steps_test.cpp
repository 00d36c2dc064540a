// Start-up steps that need no display: the clear-cache request and the
// once-per-installation firewall rule.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/startup.h"
#include "config/ini_file.h"
#include "config/paths.h"
#include "temp_dir.h"

namespace vorna {
namespace {

// A global, so it is built before any test runs and serves every test in this file.
const test::TempUserDataHome g_userDataHome;

using UserDataTest = ::testing::Test;

TEST_F(UserDataTest, ClearCacheRequest) {
  struct Case {
    const char* value;  // nullptr: no key
    bool cleared;
    const char* keyAfter;
  };
  // Only "1" clears the profile, and the key is then rewritten to "0"; "0" and "2" leave both the
  // files and the key; with no key nothing is cleared and the read gives its "" default.
  const Case cases[] = {
      {"1", true, "0"}, {"0", false, "0"}, {"2", false, "2"}, {nullptr, false, ""}};
  for (const Case& c : cases) {
    std::string config = ConfigFilePath();
    // Each case starts with no config file, so a key written by an earlier case cannot leak into
    // it.
    remove(config.c_str());
    if (c.value) WriteIniString(config, "Cache", "clearCache", c.value);
    g_mkdir_with_parents(ProfileFolder().c_str(), 0700);
    test::WriteFileBytes(ProfileFolder() + "Cookies", "c");

    EXPECT_EQ(HandleClearCacheRequest(), c.cleared) << (c.value ? c.value : "none");
    EXPECT_EQ(test::FileExists(ProfileFolder() + "Cookies"), !c.cleared);
    // Clearing removes contents such as Cookies but leaves the profile folder itself.
    EXPECT_TRUE(test::FileExists(ProfileFolder()));
    EXPECT_EQ(ReadIniString(config, "Cache", "clearCache", ""), c.keyAfter);
  }
}

TEST(FirewallRule, AttemptedOncePerInstallation) {
  test::TempDir dir;
  std::string ini = dir / "vadid.ini";
  int attempts = 0;
  auto rule = [&attempts] { ++attempts; };
  EXPECT_TRUE(EnsureFirewallRule(ini, rule));
  EXPECT_EQ(ReadIniInt(ini, "addFirewall", "isAdd", 0), 1);
  // The second call finds isAdd already 1, so it neither runs the rule nor returns true, and
  // attempts stays 1.
  EXPECT_FALSE(EnsureFirewallRule(ini, rule));
  EXPECT_EQ(attempts, 1);
}

}  // namespace
}  // namespace vorna
