// The host-name check with its outside world replaced: which names get
// probed, which probe wins, and how pins are made and taken out again.
#include "net/domain_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "channel_list_encoding.h"
#include "client_harness.h"
#include "net/hosts_pins.h"
#include "net/http_get.h"
#include "net/network_library.h"
#include "net_sandbox.h"
#include "program_dir_test.h"
#include "test_server.h"

namespace vorna {
namespace {

using namespace std::chrono_literals;

// Each offer is a sum, a reply count and an address. More replies win, then the smaller sum, and
// on a tie the earlier offer stays. An offer with no replies is never taken, leaving address
// empty.
TEST(ProbeChoice, CountsBeatSumsThenTheSmallerSumThenTheFirst) {
  struct Offer {
    int total, count;
    const char* address;
  };
  struct Case {
    const char* name;
    std::vector<Offer> offers;
    const char* chosen;
  } cases[] = {
      {"more replies win over a smaller sum", {{10, 1, "A"}, {50, 2, "B"}}, "B"},
      {"fewer replies never win", {{20, 2, "A"}, {0, 1, "B"}}, "A"},
      {"smaller sum at equal count", {{30, 2, "A"}, {10, 2, "B"}}, "B"},
      {"a sum of 0 wins too", {{5, 2, "A"}, {0, 2, "B"}}, "B"},
      {"equal sums keep the first", {{7, 2, "A"}, {7, 2, "B"}}, "A"},
      {"both within the millisecond", {{0, 2, "A"}, {0, 2, "B"}}, "A"},
      {"no replies, no choice", {{0, 0, "A"}}, ""},
  };
  for (const auto& c : cases) {
    ProbeChoice choice;
    for (const auto& o : c.offers) choice.Offer(o.total, o.count, o.address);
    EXPECT_EQ(choice.address, c.chosen) << c.name;
  }
}

// What the fake outside world saw; shared with resolvers that outlive a check.
struct World {
  // Guards the maps, which resolver and ping calls reach from threads that may outlive
  // CheckDomains.
  std::mutex mutex;
  std::map<std::string, std::string> resolved;  // domain -> address ("" fails)
  std::map<std::string, PingResult> answers;    // address -> result (default silent)
  std::map<std::string, int> echoesSent;        // address -> echoes asked for
  // Counts slow resolutions that finished; atomic so that WaitFor can read it without the mutex.
  std::atomic<int> lateResolversDone{0};
};

// The lambdas hold the shared_ptr, so a resolver still running after CheckDomains returns keeps
// World alive.
DomainCheckServices Services(const std::shared_ptr<World>& world) {
  DomainCheckServices services;
  // A 150 ms wait against the 600 ms sleep for names starting with "slow.", so those resolutions
  // run past the wait.
  services.resolverWaitMs = 150;
  services.resolve = [world](const std::string& domain) {
    if (domain.rfind("slow.", 0) == 0) {
      std::this_thread::sleep_for(600ms);
      ++world->lateResolversDone;
    }
    std::lock_guard<std::mutex> lock(world->mutex);
    // operator[] gives "" for a domain the map lacks, which counts as a failed resolution.
    return world->resolved[domain];
  };
  services.ping = [world](const std::string& address, int echoes) {
    std::lock_guard<std::mutex> lock(world->mutex);
    // Adds instead of assigning, so that repeated pings of one address sum up.
    world->echoesSent[address] += echoes;
    return world->answers[address];
  };
  return services;
}

TEST(DomainCheck, ProbesOnlyNamesThatDoNotAnswerInTime) {
  auto world = std::make_shared<World>();
  world->resolved = {{"fine.example", "10.0.0.1"},
                     {"silent.example", "10.0.0.2"},
                     {"none.example", "10.0.0.3"},
                     {"slow.example", "10.0.0.4"}};
  world->answers = {{"10.0.0.1", {4, 3}},
                    {"10.9.0.2", {1, 0}},
                    {"10.9.0.3", {2, 40}},
                    {"10.9.0.4", {2, 6}},
                    {"10.9.1.1", {2, 0}}};
  const std::vector<ChannelEntry> entries = {
      {"fine.example", {"10.9.9.1"}},
      {"unknown.example", {"10.9.9.2"}},  // the name service knows nothing of it
      {"silent.example", {"10.9.0.1", "10.9.0.2", "10.9.0.3", "10.9.0.4"}},
      {"none.example", {"10.9.9.3", "10.9.9.4"}},
      {"slow.example", {"10.9.1.1"}},
  };
  const std::vector<HostPin> pins = CheckDomains(entries, Services(world));

  ASSERT_EQ(pins.size(), 2u);
  EXPECT_EQ(pins[0].domain, "silent.example");
  EXPECT_EQ(pins[0].address, "10.9.0.4");
  EXPECT_EQ(pins[1].domain, "slow.example");
  EXPECT_EQ(pins[1].address, "10.9.1.1");
  {
    std::lock_guard<std::mutex> lock(world->mutex);
    EXPECT_EQ(world->echoesSent["10.0.0.1"], 4);  // the resolved address: 4 echoes
    EXPECT_EQ(world->echoesSent["10.0.0.2"], 4);
    EXPECT_EQ(world->echoesSent["10.9.0.1"], 2);  // each candidate: 2
    EXPECT_EQ(world->echoesSent["10.9.9.3"], 2);
    EXPECT_EQ(world->echoesSent.count("10.9.9.1"), 0u) << "an answering name is not probed";
    EXPECT_EQ(world->echoesSent.count("10.9.9.2"), 0u) << "an unknown name is not probed";
  }
  // The slow resolver finishes after its check let go of it.
  EXPECT_TRUE(test::WaitFor([&] { return world->lateResolversDone == 1; }, 10));
  EXPECT_TRUE(test::WaitFor(
      [&] {
        std::lock_guard<std::mutex> lock(world->mutex);
        return world->echoesSent["10.0.0.4"] == 4;
      },
      10));
}

// Replaces the helper runner: each call's arguments and wait are recorded under a mutex, and each
// call reports a run that started and ended with the status given.
class HostsPinsTest : public test::ProgramDirTest {
 protected:
  struct Call {
    std::vector<std::string> args;
    int waitMs;
  };
  HostsPins::HelperRunner Runner(int status) {
    return [this, status](const std::vector<std::string>& args, int waitMs) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({args, waitMs});
      }
      HelperRun run;
      run.started = run.ended = true;
      run.status = status;
      // A non-zero status comes with an error line, which the refused-pin test expects to find in
      // the software log.
      if (status != 0) run.firstErrorLine = "Error executing command as another user";
      return run;
    };
  }
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  std::mutex mutex_;
  std::vector<Call> calls_;
};

TEST_F(HostsPinsTest, OnlyConfirmedPinsAreTakenOutAtExit) {
  HostsPins pins(Runner(0));
  EXPECT_TRUE(
      pins.Pin({{"10.1.2.3", "a.example"}, {"10.1.2.4", "b.example"}, {"10.1.2.5", "A.EXAMPLE"}}));
  pins.Restore();
  pins.Restore();  // once only
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"pin-hosts", "10.1.2.3", "a.example",
                                                     "10.1.2.4", "b.example"}));
  // The pin call gets a negative wait; the unpin at exit gets a bounded one above 9 seconds.
  EXPECT_LT(calls[0].waitMs, 0);
  EXPECT_EQ(calls[1].args, (std::vector<std::string>{"unpin-hosts", "a.example", "b.example"}));
  EXPECT_GT(calls[1].waitMs, 9000);
  EXPECT_LE(calls[1].waitMs, HostsPins::kRestoreWaitMs);
  EXPECT_FALSE(pins.Pin({{"10.1.2.3", "c.example"}})) << "no pin after the restore";
  EXPECT_EQ(Calls().size(), 2u);
}

TEST_F(HostsPinsTest, RefusedPinIsLoggedAndNothingIsRestored) {
  // Exit 126: Pin returns false, the helper's name, status and error line are logged, and Restore
  // makes no unpin call because no pin was confirmed.
  HostsPins pins(Runner(126));
  EXPECT_FALSE(pins.Pin({{"10.1.2.3", "a.example"}}));
  pins.Restore();
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_NE(SoftwareLog().find("vorna-root-helper pin-hosts: exit 126: Error executing command "
                               "as another user"),
            std::string::npos)
      << SoftwareLog();
}

TEST_F(HostsPinsTest, RestoreWaitsForAPinInProgressAndUndoesIt) {
  std::atomic<bool> entered{false}, release{false};
  auto confirm = Runner(0);
  // The runner blocks inside pin-hosts until it is released 200 ms later. Restore, called
  // meanwhile, must wait for that pin to finish and then undo it, giving exactly two calls in that
  // order.
  HostsPins pins([&](const std::vector<std::string>& args, int waitMs) {
    if (args[0] == "pin-hosts") {
      entered = true;
      while (!release) std::this_thread::sleep_for(5ms);
    }
    return confirm(args, waitMs);
  });
  // Pin runs on its own thread so that the Restore below overlaps it.
  std::thread check([&] { pins.Pin({{"10.1.2.3", "a.example"}}); });
  ASSERT_TRUE(test::WaitFor([&] { return entered.load(); }, 10));
  std::thread release_later([&] {
    std::this_thread::sleep_for(200ms);
    release = true;
  });
  pins.Restore();
  check.join();
  release_later.join();
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args[0], "pin-hosts");
  EXPECT_EQ(calls[1].args, (std::vector<std::string>{"unpin-hosts", "a.example"}));
}

// Without an echo socket nothing can be checked: one log line, no pin.
TEST_F(HostsPinsTest, CheckWithoutEchoSocketSaysSoOnceAndStops) {
  VORNA_SKIP_WITHOUT_NAMESPACES();
  ASSERT_TRUE(StartHttpLibrary());
  test::RunInPrivateNamespaces([this] {
    // A range of "1 0" admits no group, so unprivileged ping sockets are refused inside the
    // private namespaces.
    ASSERT_TRUE(test::Shell("echo '1 0' > /proc/sys/net/ipv4/ping_group_range"));
    test::TestServer server;
    server.Http().Get("/home/index/getAllChannelByAppId",
                      [](const httplib::Request&, httplib::Response& r) {
                        r.set_content(test::ChannelListBody(R"([{"domain":"a.example","ip":)"
                                                            R"("10.1.2.3"},{"domain":"b.example",)"
                                                            R"("ip":"10.1.2.4"}])"),
                                      "application/json");
                      });
    server.Start();
    test::WriteFileBytes(dir_ / "deployment.ini", "[deployment]\nChannelHost=127.0.0.1:" +
                                                      std::to_string(server.Port()) + "\n");
    // Opened to all users so that the process running as nobody can write its log here.
    chmod(dir_.Path().c_str(), 0777);
    chmod((dir_ / "log").c_str(), 0777);
    // As "nobody": no raw socket, and the datagram socket is not allowed.
    EXPECT_EQ(test::RunAsNobody([this] {
                HostsPins pins(Runner(0));
                RunChannelCheck(pins);
                return static_cast<int>(Calls().size());
              }),
              0);
    const std::string log = SoftwareLog();
    const std::string line =
        "ping Ip时，创建socket失败 \r\nnet.ipv4.ping_group_range excludes this user\r\n";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // Searching again from just past the first hit must find nothing, so the failure is logged
    // once although two domains were listed.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "logged more than once";
  });
}

}  // namespace
}  // namespace vorna
