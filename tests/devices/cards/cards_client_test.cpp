// End to end in the real client: the page issues, reads and writes cards that
// vorna-lab put on a lab reader, plays the buzzer, and hears "no reader" once
// the reader is gone.
#include <gtest/gtest.h>

#include <cstdlib>

#include "client_harness.h"
#include "key_list.h"
#include "page_steps.h"
#include "pcscd_sandbox.h"
#include "test_server.h"

namespace vorna::test {
namespace {

// What the page's first step gives for a blank card under the demo key.
constexpr const char* kIssued =
    "{\"found\":{\"uid\":\"0a1b2c3d\",\"state\":0},\"create\":0,"
    "\"read\":{\"uid\":\"0a1b2c3d\",\"number\":\"8800123\",\"name\":\"王小明\","
    "\"phone\":\"0\",\"consume\":\"10\",\"points\":\"0\",\"discount\":\"0\","
    "\"total\":\"100.00\",\"state\":0},\"write\":0,"
    "\"readAgain\":{\"uid\":\"0a1b2c3d\",\"number\":\"8800123\",\"name\":\"王小明\","
    "\"phone\":\"0\",\"consume\":\"10\",\"points\":\"88\",\"discount\":\"0\","
    "\"total\":\"66.50\",\"state\":0},\"beep\":0}";
constexpr const char* kNoReader =
    "{\"found\":{\"uid\":\"\",\"state\":2},\"create\":2,\"write\":2,\"read\":2,"
    "\"beep\":2}";

class CardsClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    steps_.Serve(server_,
                 std::string(VORNA_SOURCE_DIR) + "/tests/devices/cards/pages/cards_page.html");
    server_.Start();
    client_.WriteDeployment(server_.Origin());
  }
  void TearDown() override { client_.Kill(); }

  void Lab(const std::string& args) {
    const std::string command = "VORNA_DEVICE_LAB=" + client_.DeviceLab() + " " +
                                client_.ProgramDir() + "vorna-lab " + args + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << args;
  }
  std::string Run(const std::string& step) { return steps_.Run(step); }

  TestServer server_;
  ClientHarness client_;
  PageSteps steps_;
};

TEST_F(CardsClientTest, ThePageIssuesReadsAndWritesLabCards) {
  Lab("reader add till");
  Lab("card add 0a1b2c3d");
  Lab("card place 0a1b2c3d");
  client_.Start();

  EXPECT_EQ(Run("issue"), kIssued);
  const std::string show = CommandOutput("VORNA_DEVICE_LAB=" + client_.DeviceLab() + " " +
                                         client_.ProgramDir() + "vorna-lab reader show till");
  EXPECT_NE(show.find("beeps: 7\n"), std::string::npos) << show;

  // The first card lies halted in the field; the new one beside it answers.
  Lab("card add 11111111");
  Lab("card place 11111111");
  EXPECT_EQ(Run("second"), "{\"found\":{\"uid\":\"11111111\",\"state\":0},\"create\":0}");
  // Both now lie halted; with the first taken away the second reads back.
  Lab("card take 0a1b2c3d");
  EXPECT_EQ(Run("readSecond"), "\"李四\"");

  Lab("reader remove till");
  EXPECT_EQ(Run("removed"), kNoReader);
  EXPECT_TRUE(client_.Running());
}

// The same page with the PC/SC library: a card on the virtual reader of a
// private pcscd, its sector keys imported by the shop's IT with
// vorna-cardkeys; pcscd stopped, there is no reader.
TEST_F(CardsClientTest, ThePageIssuesAndReadsACardOnAPcscReader) {
  if (std::string reason = PcscdSandbox::SkipReason(); !reason.empty()) GTEST_SKIP() << reason;
  PcscdSandbox pcscd;
  ASSERT_TRUE(pcscd.Start()) << pcscd.Output();
  const std::string deployment = client_.ProgramDir() + "deployment.ini";
  WriteFileBytes(deployment,
                 ReadFileBytes(deployment) + "[devices]\nCardReaderLibrary=libhfrdapi-pcsc.so\n");
  WriteFileBytes(client_.DataHome() + "keys.txt", SectorKeyList("FFFFFF"));
  const std::string imported =
      CommandOutput("XDG_DATA_HOME=" + client_.DataHome() + " " + client_.ProgramDir() +
                    "vorna-cardkeys import " + client_.DataHome() + "keys.txt");
  ASSERT_EQ(imported, client_.DataHome() + "quellanrazodazevornaconfig/card-keys\n");
  Lab("card add 0a1b2c3d");
  ASSERT_EQ(pcscd.RunInside("VORNA_DEVICE_LAB=" + client_.DeviceLab() + " " + client_.ProgramDir() +
                            "vorna-lab card place 0a1b2c3d --pcsc"),
            0);
  ASSERT_TRUE(pcscd.WaitForCard(PcscdSandbox::kFirstReader, true));
  client_.SetEnv("PCSCLITE_CSOCK_NAME=" + PcscdSandbox::SocketPath());
  client_.Start();

  EXPECT_EQ(Run("issue"), kIssued);
  Lab("card take 0a1b2c3d");
  pcscd.Stop();
  EXPECT_EQ(Run("removed"), kNoReader);
  EXPECT_TRUE(client_.Running());
}

}  // namespace
}  // namespace vorna::test
