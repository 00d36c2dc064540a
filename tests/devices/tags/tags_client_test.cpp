// End to end in the real client: the page writes and reads the tags lying on
// a lab M201, reads a ready-made label that vorna-lab put there, sets the RF
// power, and then writes and reads a tag through a 750D once the M201 is gone.
#include <gtest/gtest.h>

#include <cstdlib>

#include "client_harness.h"
#include "page_steps.h"
#include "test_server.h"

namespace vorna::test {
namespace {

class TagsClientTest : public ::testing::Test {
 protected:
  // The page is registered before the server starts, and the deployment is written with the
  // server's origin before any test starts the client.
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    steps_.Serve(server_,
                 std::string(VORNA_SOURCE_DIR) + "/tests/devices/tags/pages/tags_page.html");
    server_.Start();
    client_.WriteDeployment(server_.Origin());
  }
  void TearDown() override { client_.Kill(); }

  // Points vorna-lab at the client's own lab, so that its commands change what the running client
  // sees.
  std::string LabCommand(const std::string& args) {
    return "VORNA_DEVICE_LAB=" + client_.DeviceLab() + " " + client_.ProgramDir() + "vorna-lab " +
           args;
  }
  void Lab(const std::string& args) {
    // std::system returns 0 only when the command exits with 0; its output is discarded.
    ASSERT_EQ(std::system((LabCommand(args) + " >/dev/null").c_str()), 0) << args;
  }
  std::string Run(const std::string& step) { return steps_.Run(step); }

  TestServer server_;
  ClientHarness client_;
  PageSteps steps_;
};

TEST_F(TagsClientTest, ThePageWritesAndReadsLabTagsOnBothReaders) {
  Lab("tagreader add shelf");
  Lab("tag add e004000000000001");
  Lab("tag add e004000000000002");
  Lab("tag place e004000000000001");
  Lab("tag place e004000000000002");
  // The client starts only after the tags are placed.
  client_.Start();

  // The over-long write fails with count 0. A second read in the same batch gives state 3, and the
  // batch is reported complete.
  EXPECT_EQ(Run("write"),
            "{\"write\":{\"state\":0,\"successTagCount\":2},"
            "\"tooLong\":{\"state\":3,\"successTagCount\":0},"
            "\"read\":{\"state\":0,\"dataArray\":["
            "{\"number\":8800123,\"price\":12.5,\"name\":\"苹果\",\"uid\":\"e004000000000001\"},"
            "{\"number\":8800123,\"price\":12.5,\"name\":\"苹果\",\"uid\":\"e004000000000002\"}]},"
            "\"again\":{\"state\":3},\"complete\":true}");

  Lab("tag add E0040000000000AB --number 66 --price 3.75 --name 有机香蕉");
  Lab("tag place e0040000000000ab");
  EXPECT_EQ(Run("label"),
            "{\"read\":{\"state\":0,\"dataArray\":[{\"number\":66,\"price\":3.75,"
            "\"name\":\"有机香蕉\",\"uid\":\"e0040000000000ab\"}]},\"power\":0,"
            "\"rejected\":[4,4]}");
  // After the label step, the shelf's working and saved config 1 both hold level 2.
  const std::string shelf = CommandOutput(LabCommand("tagreader show shelf"));
  EXPECT_NE(shelf.find("config 1: 0200000000000000 saved 0200000000000000\n"), std::string::npos)
      << shelf;

  Lab("tagreader remove shelf");
  Lab("tagreader add counter --type 750d");
  Lab("tag place e004000000000001 counter");
  Lab("tag place e004000000000002 counter");
  // With the M201 removed, only one tag is written, through the 750D. The read returns that tag
  // with the values the page wrote.
  EXPECT_EQ(Run("secondary"),
            "{\"write\":{\"state\":0,\"successTagCount\":1},"
            "\"read\":{\"state\":0,\"dataArray\":[{\"number\":7,\"price\":0.5,"
            "\"name\":\"香蕉\",\"uid\":\"e004000000000001\"}]},\"power\":8}");
  // The client must still be running after every step.
  EXPECT_TRUE(client_.Running());
}

}  // namespace
}  // namespace vorna::test
