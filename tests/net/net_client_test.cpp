// The real client as root inside the test's own namespaces: a local channel
// server, a hosts file on a copy-on-write /etc, a name server that never
// answers, and a second namespace whose addresses answer as the responder
// says. The client pins, reloads its start page, and gives the lines back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "channel_list_encoding.h"
#include "client_harness.h"
#include "net_sandbox.h"
#include "test_server.h"

namespace vorna {
namespace {

using test::EchoResponder;
using test::ReadFileBytes;
using test::WaitFor;

// The fake ufw and resolvectl append their names and arguments here, so the test sees which tools
// the client ran and in what order.
constexpr char kToolLog[] = "/run/vorna-tools.log";
// The starting hosts file has a comment naming shop.test, a line mapping shop.test with an alias,
// a longer name containing shop.test, and fine.test's own mapping.
const std::string kHosts =
    "127.0.0.1 localhost\n"
    "# shop.test lives at the head office\n"
    "10.78.1.1 shop.test shop\n"
    "10.78.9.9 myshop.test.net\n"
    "10.78.4.1 fine.test\n";

// Values are pasted in without JSON escaping, so only plain names and addresses belong here.
std::string Entry(const std::string& domain, const std::string& ip) {
  return R"({"domain":")" + domain + R"(","ip":")" + ip + R"("})";
}

std::string FakeTool(const std::string& name) {
  return "#!/bin/sh\necho \"" + name + " $*\" >> " + kToolLog + "\n";
}

// delayMs holds back each answer. answers decides echo by echo whether to reply, and answerRest
// covers echoes beyond that list.
EchoResponder::Script Answering(int delayMs, std::vector<bool> answers = {}, bool rest = true) {
  EchoResponder::Script script;
  script.delayMs = delayMs;
  script.answers = std::move(answers);
  script.answerRest = rest;
  return script;
}

struct stat StatOf(const char* path) {
  struct stat info {};
  stat(path, &info);
  return info;
}

TEST(NetClient, PinsSilentNamesReloadsAndRestoresAtExit) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  VORNA_SKIP_WITHOUT_NAMESPACES();
  test::RunInPrivateNamespaces(
      [] {
        // Each overlay keeps the test's writes to these folders inside the namespaces.
        for (const char* folder : {"/etc", "/usr/bin", "/usr/sbin"})
          ASSERT_TRUE(test::OverlayFolder(folder));
        ASSERT_TRUE(test::UseLocalNameServer());
        ASSERT_TRUE(test::PutFile("/etc/hosts", kHosts));
        ASSERT_TRUE(test::Shell("mkdir -p /etc/ufw /run/systemd/resolve"));
        ASSERT_TRUE(test::PutFile("/etc/ufw/ufw.conf", "ENABLED=yes\n"));
        ASSERT_TRUE(test::PutFile("/usr/sbin/ufw", FakeTool("ufw"), 0755));
        ASSERT_TRUE(test::PutFile("/usr/bin/resolvectl", FakeTool("resolvectl"), 0755));
        // Names the hosts file does not map, such as slow.test, never get an answer here.
        test::SilentNameServer names;
        ASSERT_TRUE(names.Listening());
        test::PeerNamespace peer;
        ASSERT_TRUE(peer.Ready());
        EchoResponder responder(peer);
        ASSERT_TRUE(responder.Running());
        // shop.test's own address (10.78.1.1) stays silent; of its candidates the
        // fastest that answers every echo wins. slow.test is unknown to the hosts
        // file and the name server never answers. fine.test answers.
        responder.Answer("10.78.2.2", Answering(0, {true, false}, false));
        responder.Answer("10.78.2.3", Answering(60));
        responder.Answer("10.78.2.4", Answering(5));
        // slow.test's single candidate answers, so slow.test is pinned to it.
        responder.Answer("10.78.3.1", Answering(0));
        responder.Answer("10.78.4.1", Answering(0));

        std::string list =
            "[" + Entry("shop.test", "10.78.2.1") + "," + Entry("shop.test", "10.78.2.2") + "," +
            Entry("shop.test", "10.78.2.3") + "," + Entry("shop.test", "10.78.2.4") + "," +
            Entry("slow.test", "10.78.3.1") + "," + Entry("fine.test", "10.78.4.2") + "]";
        // The start page is loaded once at start; a second load is the reload after pinning.
        std::atomic<int> logins{0};
        test::TestServer server;
        server.Http().Get("/master/login",
                          [&logins](const httplib::Request&, httplib::Response& r) {
                            ++logins;
                            r.set_content("<html><body>login</body></html>", "text/html");
                          });
        server.Http().Get("/home/index/getAllChannelByAppId",
                          [&list](const httplib::Request&, httplib::Response& r) {
                            r.set_content(test::ChannelListBody(list), "application/json");
                          });
        server.Start();

        test::ClientHarness client;
        client.WriteDeployment(server.Origin());
        client.Start();
        ASSERT_TRUE(WaitFor([&] { return logins >= 2; }, 60)) << "the start page was not reloaded";
        // The shop.test line is disabled while the comment, the longer name and fine.test stay.
        // Pin lines follow in list order.
        EXPECT_EQ(ReadFileBytes("/etc/hosts"),
                  "127.0.0.1 localhost\n"
                  "# shop.test lives at the head office\n"
                  "#vorna-off# 10.78.1.1 shop.test shop\n"
                  "10.78.9.9 myshop.test.net\n"
                  "10.78.4.1 fine.test\n"
                  "10.78.2.4 shop.test # vorna-pin\n"
                  "10.78.3.1 slow.test # vorna-pin\n");
        // Each tool ran exactly once, the firewall command before the cache flush.
        EXPECT_EQ(ReadFileBytes(kToolLog),
                  "ufw allow 53526/udp comment vornashanghu\nresolvectl flush-caches\n");
        // On SIGTERM the client must exit with 0 and give the hosts file back byte for byte.
        kill(client.Pid(), SIGTERM);
        EXPECT_EQ(client.WaitForExit(60), 0);
        EXPECT_EQ(ReadFileBytes("/etc/hosts"), kHosts);

        // Next start: every name answers. The file is left alone, no reload, and
        // the firewall was seen to once already.
        list = "[" + Entry("shop.test", "10.78.2.4") + "," + Entry("fine.test", "10.78.4.2") + "]";
        // Now both own addresses answer, so neither name should be pinned this time.
        responder.Answer("10.78.1.1", Answering(0));
        responder.Answer("10.78.4.1", Answering(0));
        // Inode and modification time are recorded to prove later that the file was not rewritten.
        const struct stat before = StatOf("/etc/hosts");
        const std::string toolsBefore = ReadFileBytes(kToolLog);
        logins = 0;
        client.Start();
        // At least four echoes to each own address show that the check actually ran.
        ASSERT_TRUE(WaitFor(
            [&] {
              return responder.Requests("10.78.1.1") >= 4 && responder.Requests("10.78.4.1") >= 4;
            },
            60));
        ASSERT_TRUE(WaitFor([&] { return logins >= 1; }, 60));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the check's last pause
        kill(client.Pid(), SIGTERM);
        EXPECT_EQ(client.WaitForExit(60), 0);
        // Exactly one login means no reload took place.
        EXPECT_EQ(logins, 1);
        const struct stat after = StatOf("/etc/hosts");
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        // No tool ran on this second start.
        EXPECT_EQ(ReadFileBytes(kToolLog), toolsBefore);
      },
      240);
}

}  // namespace
}  // namespace vorna
