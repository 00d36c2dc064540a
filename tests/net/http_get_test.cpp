// HttpGet against a local server, and a name that cannot be resolved in the
// test's own namespaces.
#include "net/http_get.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "net_sandbox.h"
#include "program_dir_test.h"
#include "test_server.h"

namespace vorna {
namespace {

class HttpGetTest : public test::ProgramDirTest {
 protected:
  void SetUp() override {
    ProgramDirTest::SetUp();
    ASSERT_TRUE(StartHttpLibrary());
  }
};

TEST_F(HttpGetTest, ErrorPagesBodyIsReturnedBigBodiesAreRefused) {
  test::TestServer server;
  server.Http().Get("/broken", [](const httplib::Request&, httplib::Response& response) {
    response.status = 500;
    response.set_content("internal trouble", "text/plain");
  });
  server.Http().Get("/big", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(5 << 20, 'x'), "application/octet-stream");
  });
  server.Http().Get("/cap", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kMaxHttpBody, 'x'), "application/octet-stream");
  });
  server.Start();
  EXPECT_EQ(HttpGet(server.Origin() + "/broken"), "internal trouble");
  EXPECT_EQ(HttpGet(server.Origin() + "/cap").size(), kMaxHttpBody);
  EXPECT_EQ(SoftwareLog(), "");
  EXPECT_EQ(HttpGet(server.Origin() + "/big"), "");
  EXPECT_NE(SoftwareLog().find("request fail 1 error code:23\r\n"), std::string::npos);
}

TEST_F(HttpGetTest, SilentServerTimesOutAfterFiveSeconds) {
  std::atomic<bool> done{false};
  test::TestServer server;
  server.Http().Get("/silent", [&done](const httplib::Request&, httplib::Response& response) {
    for (int i = 0; i < 120 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    response.set_content("late", "text/plain");
  });
  server.Start();
  EXPECT_EQ(HttpGet(server.Origin() + "/silent"), "");
  done = true;
  EXPECT_NE(SoftwareLog().find("request fail 1 error code:28\r\n"), std::string::npos)
      << SoftwareLog();
}

TEST_F(HttpGetTest, UnresolvableNameIsLoggedWithItsCode) {
  VORNA_SKIP_WITHOUT_NAMESPACES();
  test::RunInPrivateNamespaces([this] {
    // No name server at all behind 127.0.0.1: the lookup fails at once.
    ASSERT_TRUE(test::OverlayFolder("/etc"));
    ASSERT_TRUE(test::UseLocalNameServer());
    EXPECT_EQ(HttpGet("http://nowhere.test/"), "");
    EXPECT_NE(SoftwareLog().find("request fail 1 error code:6\r\n"), std::string::npos)
        << SoftwareLog();
  });
}

// The client may end while a worker thread is in a TLS transfer (the channel
// check, a receipt image): the TLS library must not free its state under it
// at exit. Each run is a fresh process, as the client is, that links no TLS
// library of its own (this test's server library does).
TEST(HttpGetExit, EndingDuringTlsTransfersEndsCleanly) {
  for (int run = 0; run < 10; ++run) {
    const std::string command = VORNA_TLS_EXIT_PROBE " " + std::to_string(20 + 10 * run);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
}

}  // namespace
}  // namespace vorna
