// vorna-net end to end: arguments, get, channels and ping.
#include <gtest/gtest.h>

#include <filesystem>

#include "channel_list_encoding.h"
#include "net_sandbox.h"
#include "run_tool.h"
#include "temp_dir.h"
#include "test_server.h"

namespace vorna {
namespace {

using test::RunTool;
using test::ToolRun;

constexpr char kTool[] = VORNA_PROGRAM_DIR "/vorna-net";

// The tool path can be replaced so a copy placed beside its own deployment.ini can be run.
ToolRun Net(std::vector<std::string> args, const std::string& tool = kTool) {
  args.insert(args.begin(), tool);
  return RunTool(args);
}

TEST(VornaNetTool, BadArgumentsGiveUsage) {
  // Each case lacks, doubles or garbles a command, URL, host or option value, and must end with
  // exit 64, the usage text on stderr and nothing on stdout.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"fetch", "http://x"},
      {"get"},
      {"get", "http://a", "http://b"},
      {"channels", "http://a", "http://b"},
      {"ping"},
      {"ping", "--echoes", "0", "127.0.0.1"},
      {"ping", "--timeout", "x", "127.0.0.1"},
      {"ping", "--pause"},
      {"ping", "--fast", "127.0.0.1"},
      {"ping", "127.0.0.1", "127.0.0.2"},
  };
  for (const auto& args : bad) {
    ToolRun run = Net(args);
    EXPECT_EQ(run.status, 64) << (args.empty() ? "" : args[0]);
    EXPECT_NE(run.err.find("usage: vorna-net"), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
}

TEST(VornaNetTool, GetAndChannels) {
  test::TestServer server;
  const std::string list = R"([{"domain":"a.example","ip":"10.1.2.3"},)"
                           R"({"domain":"b.example","ip":"10.2.0.1"},)"
                           R"({"domain":"a.example","ip":"10.1.2.4"}])";
  // A 404 carrying a NUL and a 0xFF byte checks that get prints the body byte for byte and still
  // exits 0 whatever the HTTP status.
  server.Http().Get("/page", [](const httplib::Request&, httplib::Response& r) {
    r.status = 404;
    r.set_content(std::string("not here\0\xFF", 10), "text/plain");
  });
  // An empty body makes get exit 1 with no output.
  server.Http().Get("/empty", [](const httplib::Request&, httplib::Response&) {});
  server.Http().Get("/home/index/getAllChannelByAppId",
                    [&list](const httplib::Request& request, httplib::Response& r) {
                      // The list is served only when app=15 is passed, so the channels command
                      // must keep the URL's query string.
                      if (request.get_param_value("app") == "15")
                        r.set_content(test::ChannelListBody(list), "application/json");
                    });
  server.Http().Get("/bad-list", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(R"({"code":7})", "application/json");
  });
  server.Start();

  ToolRun page = Net({"get", server.Origin() + "/page"});
  EXPECT_EQ(page.status, 0);
  EXPECT_EQ(page.out, std::string("not here\0\xFF", 10));
  ToolRun empty = Net({"get", server.Origin() + "/empty"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out, "");

  // Both addresses of a.example join on one line in the order the list gives them.
  const std::string expected = "a.example 10.1.2.3 10.1.2.4\nb.example 10.2.0.1\n";
  ToolRun channels = Net({"channels", server.Origin() + "/home/index/getAllChannelByAppId?app=15"});
  EXPECT_EQ(channels.status, 0) << channels.err;
  EXPECT_EQ(channels.out, expected);
  // A reply whose JSON holds only a code yields exit 1, empty stdout and "request exception 1" on
  // stderr.
  ToolRun bad = Net({"channels", server.Origin() + "/bad-list"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("request exception 1"), std::string::npos) << bad.err;

  // By default the list named by deployment.ini beside the tool (a bare
  // host is fetched over plain HTTP).
  test::TempDir dir;
  // Copied into a temporary folder, the tool reads the deployment.ini next to its own path, whose
  // ChannelHost names the test server's port.
  std::filesystem::copy_file(kTool, dir / "vorna-net");
  std::filesystem::create_directory(dir / "log");
  test::WriteFileBytes(dir / "deployment.ini", "[deployment]\nChannelHost=127.0.0.1:" +
                                                   std::to_string(server.Port()) + "\n");
  ToolRun deployed = Net({"channels"}, dir / "vorna-net");
  EXPECT_EQ(deployed.status, 0) << deployed.err;
  EXPECT_EQ(deployed.out, expected);
}

TEST(VornaNetTool, Ping) {
  // The address is rejected before anything is sent, so this part runs without namespaces.
  ToolRun invalid = Net({"ping", "10.1.258"});
  EXPECT_EQ(invalid.status, 1);
  EXPECT_EQ(invalid.out, "");
  EXPECT_NE(invalid.err.find("无效IP地址"), std::string::npos);

  VORNA_SKIP_WITHOUT_NAMESPACES();
  test::RunInPrivateNamespaces([] {
    // With a zero pause the loopback run finishes quickly; its summary must begin with four
    // replies and name the raw socket it used.
    ToolRun loopback = Net({"ping", "--pause", "0", "127.0.0.1"});
    EXPECT_EQ(loopback.status, 0) << loopback.err;
    EXPECT_EQ(loopback.out.rfind("replies 4 total ", 0), 0u) << loopback.out;
    EXPECT_NE(loopback.out.find(" socket raw\n"), std::string::npos) << loopback.out;
    // No route out of these namespaces: the send fails, nothing answers.
    ToolRun nowhere = Net({"ping", "--echoes", "1", "--timeout", "100", "10.1.2.3"});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.out, "replies 0 total 0 socket raw\n");
    EXPECT_NE(nowhere.err.find("send error code:101(when ping)"), std::string::npos) << nowhere.err;
  });
}

}  // namespace
}  // namespace vorna
