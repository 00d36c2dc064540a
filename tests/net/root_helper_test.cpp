// vorna-root-helper itself, as root in the test's own mount namespace: /etc
// and the tool folders are copy-on-write overlays, /run a tmpfs, and ufw,
// firewall-cmd and resolvectl are fakes that note how they were called.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include "net_sandbox.h"
#include "run_tool.h"
#include "temp_dir.h"

namespace vorna {
namespace {

using test::ReadFileBytes;
using test::ToolRun;

// The built helper is run as root inside the test's namespaces, never on the real system.
constexpr char kHelper[] = VORNA_PROGRAM_DIR "/vorna-root-helper";
constexpr char kToolLog[] = "/run/vorna-tools.log";
const std::string kHosts =
    "127.0.0.1 localhost\n# shop.example: see ticket 12\n10.0.0.9 shop.example www\n"
    "10.0.0.8 myshop.example.net\n";

// A fake tool: notes "NAME ARGS" and exits as /run/vorna-exit-NAME says
// (0 when missing); firewall-cmd --state succeeds when /run/firewalld-runs exists.
std::string FakeTool(const std::string& name) {
  // Each call appends one line to the shared log, so a test compares the whole log to see which
  // tools ran and in what order.
  return "#!/bin/sh\n"
         "echo \"" +
         name + " $*\" >> " + kToolLog +
         "\n"
         "if [ \"$1\" = --state ]; then [ -e /run/firewalld-runs ]; exit $?; fi\n"
         "exit $(cat /run/vorna-exit-" +
         name + " 2>/dev/null || echo 0)\n";
}

// Writes to /etc and the tool folders land in copy-on-write overlays of this namespace only; owner
// root, group 4 and mode 0604 are unusual on purpose so the pin test can tell whether a rewrite
// kept them, and ufw starts disabled.
void SetUpSystem() {
  ASSERT_TRUE(test::OverlayFolder("/etc"));
  ASSERT_TRUE(test::OverlayFolder("/usr/bin"));
  ASSERT_TRUE(test::OverlayFolder("/usr/sbin"));
  ASSERT_TRUE(test::PutFile("/etc/hosts", kHosts));
  ASSERT_EQ(chown("/etc/hosts", 0, 4), 0);
  ASSERT_EQ(chmod("/etc/hosts", 0604), 0);
  ASSERT_TRUE(test::PutFile("/usr/bin/resolvectl", FakeTool("resolvectl"), 0755));
  ASSERT_TRUE(test::PutFile("/usr/bin/firewall-cmd", FakeTool("firewall-cmd"), 0755));
  ASSERT_TRUE(test::PutFile("/usr/sbin/ufw", FakeTool("ufw"), 0755));
  ASSERT_TRUE(test::Shell("mkdir -p /etc/ufw /run/systemd/resolve"));
  ASSERT_TRUE(test::PutFile("/etc/ufw/ufw.conf", "ENABLED=no\nLOGLEVEL=low\n"));
}

// asNobody runs the helper as user and group nobody, which the refusal test uses to check the
// non-root exit.
ToolRun Helper(std::vector<std::string> args, bool asNobody = false) {
  args.insert(args.begin(), kHelper);
  return test::RunTool(args, asNobody);
}

// A failed stat leaves the struct zeroed, so a missing file shows as inode 0 rather than an error.
struct stat StatOf(const char* path) {
  struct stat info {};
  stat(path, &info);
  return info;
}

TEST(RootHelper, PinsAndUnpinsKeepingTheFilesOwnerAndMode) {
  VORNA_SKIP_WITHOUT_NAMESPACES();
  test::RunInPrivateNamespaces([] {
    SetUpSystem();
    const struct stat before = StatOf("/etc/hosts");
    // Pinning a domain that already has a line switches that line off with "#vorna-off# " and
    // appends the new pin lines at the end, one per address and domain pair.
    ToolRun pin = Helper({"pin-hosts", "10.1.2.3", "shop.example", "10.1.2.4", "pay.example"});
    EXPECT_EQ(pin.status, 0) << pin.err;
    EXPECT_EQ(ReadFileBytes("/etc/hosts"),
              "127.0.0.1 localhost\n# shop.example: see ticket 12\n"
              "#vorna-off# 10.0.0.9 shop.example www\n10.0.0.8 myshop.example.net\n"
              "10.1.2.3 shop.example # vorna-pin\n10.1.2.4 pay.example # vorna-pin\n");
    const struct stat after = StatOf("/etc/hosts");
    // A new inode shows the file was written anew and renamed into place; the owner, group and
    // mode checks that follow show they were carried over.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, 4u);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadFileBytes(kToolLog), "resolvectl flush-caches\n");

    // The same pins again change nothing: no write, no flush.
    EXPECT_EQ(Helper({"pin-hosts", "10.1.2.3", "shop.example", "10.1.2.4", "pay.example"}).status,
              0);
    // The unchanged inode and the single flush in the log prove the repeated request neither wrote
    // the file nor flushed caches.
    EXPECT_EQ(StatOf("/etc/hosts").st_ino, after.st_ino);
    EXPECT_EQ(ReadFileBytes(kToolLog), "resolvectl flush-caches\n");

    ToolRun unpin = Helper({"unpin-hosts", "shop.example", "pay.example"});
    EXPECT_EQ(unpin.status, 0) << unpin.err;
    // Unpinning both domains drops the pin lines and restores the switched-off line, returning the
    // original bytes.
    EXPECT_EQ(ReadFileBytes("/etc/hosts"), kHosts);
    EXPECT_EQ(ReadFileBytes(kToolLog), "resolvectl flush-caches\nresolvectl flush-caches\n");

    // A failing flush is reported, the change stands.
    ASSERT_TRUE(test::PutFile("/run/vorna-exit-resolvectl", "1\n"));
    // The flush runs after the file is written, so its failure still exits 0 and only adds the
    // tool's exit to stderr.
    ToolRun flushFails = Helper({"pin-hosts", "10.1.2.3", "shop.example"});
    EXPECT_EQ(flushFails.status, 0);
    EXPECT_NE(flushFails.err.find("resolvectl flush-caches: exit 1"), std::string::npos)
        << flushFails.err;
  });
}

TEST(RootHelper, RefusesBadRequestsWithoutTouchingAnything) {
  VORNA_SKIP_WITHOUT_NAMESPACES();
  test::RunInPrivateNamespaces([] {
    SetUpSystem();
    const struct stat before = StatOf("/etc/hosts");
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"reboot"},
        {"pin-hosts", "10.1.258", "shop.example"},
        {"pin-hosts", "010.1.2.3", "shop.example"},
        {"pin-hosts", "0.0.0.0", "shop.example"},
        {"pin-hosts", "10.1.2.3", "shop.example\n10.6.6.6 bank.example"},
        {"pin-hosts", "10.1.2.3", "shop.example # note"},
        {"pin-hosts", "10.1.2.3"},
        {"pin-hosts", "10.1.2.3", "shop.example", "10.1.2.4"},
        {"pin-hosts", "10.1.2.3", "shop.example", "10.1.2", "pay.example", "10.1.2.5", "a.example"},
        {"unpin-hosts"},
        {"unpin-hosts", "localhost"},
        {"open-firewall", "--all"},
    };
    for (const auto& args : refused) {
      ToolRun run = Helper(args);
      EXPECT_EQ(run.status, 64) << (args.empty() ? "" : args[0]);
      EXPECT_FALSE(run.err.empty());
    }
    // Checked after the whole loop: no refused request may have written the file, replaced its
    // inode or started any tool.
    EXPECT_EQ(ReadFileBytes("/etc/hosts"), kHosts);
    EXPECT_EQ(StatOf("/etc/hosts").st_ino, before.st_ino);
    EXPECT_FALSE(test::FileExists(kToolLog)) << "no tool ran";

    ToolRun notRoot = Helper({"pin-hosts", "10.1.2.3", "shop.example"}, true);
    // Run as nobody, the helper exits 77 and the hosts file keeps its bytes.
    EXPECT_EQ(notRoot.status, 77);
    EXPECT_EQ(ReadFileBytes("/etc/hosts"), kHosts);
  });
}

TEST(RootHelper, HostsFileTroubles) {
  VORNA_SKIP_WITHOUT_NAMESPACES();
  test::RunInPrivateNamespaces([] {
    SetUpSystem();
    // A file bind-mounted over /etc/hosts (as in containers) cannot be renamed over.
    ASSERT_TRUE(test::PutFile("/run/hosts-outside", kHosts));
    ASSERT_EQ(mount("/run/hosts-outside", "/etc/hosts", nullptr, MS_BIND, nullptr), 0);
    // Since the bind mount blocks the rename, an unchanged inode plus the pin showing up in the
    // mount's source prove the helper fell back to writing through the existing file.
    const ino_t inode = StatOf("/etc/hosts").st_ino;
    ToolRun pin = Helper({"pin-hosts", "10.1.2.3", "shop.example"});
    EXPECT_EQ(pin.status, 0) << pin.err;
    EXPECT_NE(pin.err.find("rewritten in place"), std::string::npos) << pin.err;
    EXPECT_EQ(StatOf("/etc/hosts").st_ino, inode);
    EXPECT_NE(ReadFileBytes("/run/hosts-outside").find("10.1.2.3 shop.example # vorna-pin\n"),
              std::string::npos);
    // The bind mount must go first, otherwise unlinking /etc/hosts would hit the mount point.
    ASSERT_EQ(umount("/etc/hosts"), 0);

    ASSERT_EQ(unlink("/etc/hosts"), 0);
    ToolRun missing = Helper({"unpin-hosts", "shop.example"});
    // With no hosts file, even an unpin fails with exit 74, and stderr starts with the open
    // failure.
    EXPECT_EQ(missing.status, 74);
    EXPECT_EQ(missing.FirstErrorLine(), "open file fail 1");
  });
}

// ufw wins whenever ufw.conf sets ENABLED=yes, quoted or not and whether firewalld runs or not;
// only otherwise is firewall-cmd --state asked, and a running firewalld gets the permanent rule
// before the runtime one.
TEST(RootHelper, OpensTheFirewallThroughTheActiveTool) {
  VORNA_SKIP_WITHOUT_NAMESPACES();
  test::RunInPrivateNamespaces([] {
    SetUpSystem();
    struct Case {
      const char* name;
      std::string ufwConf;
      bool firewalldRuns;
      int toolExit;
      int status;
      std::string calls;
    } cases[] = {
        {"none active", "ENABLED=no\n", false, 0, 0, "firewall-cmd --state\n"},
        {"ufw", "LOGLEVEL=low\nENABLED=yes\n", true, 0, 0,
         "ufw allow 53526/udp comment vornashanghu\n"},
        {"ufw fails", "ENABLED=\"yes\"\n", false, 1, 1,
         "ufw allow 53526/udp comment vornashanghu\n"},
        {"firewalld", "ENABLED=no\n", true, 0, 0,
         "firewall-cmd --state\nfirewall-cmd --permanent --add-port=53526/udp\n"
         "firewall-cmd --add-port=53526/udp\n"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // Clearing the log per case keeps each case's expected calls apart from those of earlier
      // cases.
      unlink(kToolLog);
      ASSERT_TRUE(test::PutFile("/etc/ufw/ufw.conf", c.ufwConf));
      if (c.firewalldRuns)
        ASSERT_TRUE(test::PutFile("/run/firewalld-runs", ""));
      else
        unlink("/run/firewalld-runs");
      // Only ufw gets an exit file, so firewall-cmd calls always exit 0 here and "ufw fails"
      // passes ufw's 1 through as the helper's status.
      ASSERT_TRUE(test::PutFile("/run/vorna-exit-ufw", std::to_string(c.toolExit) + "\n"));
      ToolRun run = Helper({"open-firewall"});
      EXPECT_EQ(run.status, c.status) << run.err;
      EXPECT_EQ(ReadFileBytes(kToolLog), c.calls);
    }
  });
}

}  // namespace
}  // namespace vorna
