/*
 * Starts the real client against a local test server on the current X display and checks what can
 * be seen from outside: the main window's title, place and size, the requests and files it leaves,
 * and how it exits. StartupTest serves the login page and counts its requests, and writes a
 * deployment file pointing at that server before each test. Tests then start one or more
 * ClientHarness copies, wait for windows through FindWindows, and end with
 * CloseAndExpectCleanExit, which needs exactly one window on screen. Every test is skipped when
 * DISPLAY is unset.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "client_harness.h"
#include "config/deployment.h"
#include "config/ini_file.h"
#include "platform/window_channel.h"
#include "program_dir_test.h"
#include "test_server.h"

namespace vorna::test {
namespace {

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so without a display neither the server nor the deployment
    // file is set up.
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    // The handler runs on the server's thread, so the counter is atomic. page_ is read when each
    // request comes in, so a test body may still change it before it starts the client.
    server_.Http().Get("/master/login", [this](const httplib::Request&, httplib::Response& res) {
      ++loginRequests_;
      res.set_content(page_, "text/html; charset=utf-8");
    });
    server_.Start();
    client_.WriteDeployment(server_.Origin());
  }
  // True only with exactly one client window; a second instance or a message box keeps this
  // waiting until WaitFor gives up.
  bool WaitForOneWindow() {
    return WaitFor([] { return FindWindows().size() == 1; });
  }
  // Asserting one window first makes a stray window fail here, instead of closing an arbitrary
  // one; then the exit status must be 0 and the window must be gone.
  void CloseAndExpectCleanExit() {
    auto windows = FindWindows();
    ASSERT_EQ(windows.size(), 1u);
    RequestClose(windows[0].id);
    EXPECT_EQ(client_.WaitForExit(), 0);
    EXPECT_TRUE(WaitFor([] { return FindWindows().empty(); }));
  }

  TestServer server_;
  ClientHarness client_;
  std::string page_ = "<html><body>login</body></html>";  // set before Start
  std::atomic<int> loginRequests_{0};
};

TEST_F(StartupTest, MainWindowSingleInstanceAndClose) {
  client_.Start();
  ASSERT_TRUE(WaitForOneWindow());
  XWindow w = FindWindows()[0];
  auto [screenWidth, screenHeight] = ScreenSize();
  EXPECT_EQ(w.title, "Vorna商户端 (版本2.0.1)");
  // The frame sits 500 pixels in from the right edge at the top, and the client area is 480 wide
  // and 90% of the screen high. On 1920 x 1080 that is x 1420 and height 1080 * 0.9 = 972.
  EXPECT_EQ(w.frameX, screenWidth - 500);
  EXPECT_EQ(w.frameY, 0);
  EXPECT_EQ(w.width, 480);
  EXPECT_EQ(w.height, static_cast<int>(screenHeight * 0.9));
  if (screenWidth == 1920 && screenHeight == 1080) {
    EXPECT_EQ(w.x, 1420);
    EXPECT_EQ(w.height, 972);
  }
  EXPECT_TRUE(WaitFor([this] { return loginRequests_ > 0; })) << "StartUrl was not requested";
  // Polled, since the client may write its firewall record in vadid.ini after the window shows.
  EXPECT_TRUE(WaitFor([this] {
    return ReadIniInt(client_.ProgramDir() + "vadid.ini", "addFirewall", "isAdd", 0) == 1;
  }));
  // A folder it may write to keeps everything beside the executable.
  EXPECT_FALSE(FileExists(client_.StateHome() + "vorna-client"));

  // A second start hands over to the running window and leaves no trace.
  ClientHarness second;  // separate copy: no shared files, same display and user
  // The second copy shares no files with the first, so it needs its own deployment file pointing
  // at the same server.
  second.WriteDeployment(server_.Origin());
  pid_t firstPid = client_.Pid();
  second.Start();
  // It exits 0 with no vadid.ini and an empty log folder, so the handover happens before either is
  // written.
  EXPECT_EQ(second.WaitForExit(), 0);
  EXPECT_FALSE(FileExists(second.ProgramDir() + "vadid.ini"));
  EXPECT_TRUE(std::filesystem::is_empty(second.ProgramDir() + "log"));
  EXPECT_EQ(FindWindows().size(), 1u);
  // The same pid, still running: the first instance was kept, not replaced.
  EXPECT_EQ(client_.Pid(), firstPid);
  EXPECT_TRUE(client_.Running());

  CloseAndExpectCleanExit();
}

// Another instance holds the main window's identity but has no window to bring
// forward, as a client does while it closes: the new start waits for it to go
// and then shows its own window, instead of ending with nothing on the screen.
TEST_F(StartupTest, AStartWhileAnInstanceClosesWaitsForItAndThenShowsItsWindow) {
  // A private main context turned by its own thread lets the fake listener answer while the test
  // thread blocks in WaitFor.
  GMainContext* context = g_main_context_new();
  std::atomic<int> activations{0};
  // Registered under the client's window class and main title but with no window, so the starting
  // client finds an instance that cannot be brought forward.
  auto closing = WindowChannelListener::Create(
      kWindowClass, MainWindowTitle(),
      [&](const WindowMessage& m) -> int64_t {
        if (m.message == kChannelActivate) ++activations;
        return 0;
      },
      context);
  ASSERT_TRUE(closing);
  std::atomic<bool> running{true};
  std::thread loop([&] {
    while (running) g_main_context_iteration(context, TRUE);
  });

  client_.Start();
  // At least two activations show the new start keeps asking instead of giving up after one try;
  // meanwhile it stays running with no window.
  EXPECT_TRUE(WaitFor([&] { return activations >= 2; })) << "the start asks again while it waits";
  EXPECT_TRUE(client_.Running());
  EXPECT_TRUE(FindWindows().empty());

  // The wakeup breaks the blocking iteration so the loop sees running false. Only after the join
  // are the listener and context released, which lets the waiting client go on to show its window.
  running = false;
  g_main_context_wakeup(context);
  loop.join();
  closing.reset();
  g_main_context_unref(context);
  ASSERT_TRUE(WaitForOneWindow());
  CloseAndExpectCleanExit();
}

// A cashier closes the client and starts it again at once.
TEST_F(StartupTest, StartingRightAfterAClosePutsAWindowOnTheScreen) {
  client_.Start();
  ASSERT_TRUE(WaitForOneWindow());
  // The close is only requested; the first client may still be shutting down while the second
  // starts.
  RequestClose(FindWindows()[0].id);
  ASSERT_TRUE(WaitFor([] { return FindWindows().empty(); }));
  ClientHarness again;
  again.WriteDeployment(server_.Origin());
  again.Start();
  EXPECT_TRUE(WaitForOneWindow());
  // The first client's exit is checked only after the new window is up, so the two runs overlap.
  EXPECT_EQ(client_.WaitForExit(), 0);
  auto windows = FindWindows();
  ASSERT_EQ(windows.size(), 1u);
  RequestClose(windows[0].id);
  EXPECT_EQ(again.WaitForExit(), 0);
}

TEST_F(StartupTest, WithoutADisplayTheClientSaysWhyAndExits1) {
  // Both the X and the Wayland variables are set empty, leaving no display of either kind; the
  // client must exit 1 with a message naming DISPLAY.
  client_.SetEnv("DISPLAY=");
  client_.SetEnv("WAYLAND_DISPLAY=");
  client_.Start();
  EXPECT_EQ(client_.WaitForExit(), 1);
  EXPECT_NE(
      client_.Output().find("cannot open display: set DISPLAY or start from a desktop session"),
      std::string::npos)
      << client_.Output();
}

TEST_F(StartupTest, ClearCacheRequestEmptiesTheProfileBeforeStart) {
  // The config and profile folders under the data home, named as the client names them; the nested
  // folder checks that clearing reaches below the top level.
  std::string configDir = client_.DataHome() + "quellanrazodazevornaconfig/";
  std::string profile = client_.DataHome() + "quellanrazodazevorna/";
  mkdir(configDir.c_str(), 0700);
  mkdir(profile.c_str(), 0700);
  mkdir((profile + "nested").c_str(), 0700);
  WriteFileBytes(profile + "nested/old-cookie", "x");
  WriteFileBytes(configDir + "config.ini", "[Cache]\nclearCache=1\n");
  client_.Start();
  ASSERT_TRUE(WaitForOneWindow());
  // clearCache=1 must empty the profile before the window shows, and the setting must be written
  // back as 0.
  EXPECT_FALSE(FileExists(profile + "nested"));
  EXPECT_EQ(ReadIniInt(configDir + "config.ini", "Cache", "clearCache", -1), 0);
  CloseAndExpectCleanExit();
}

TEST_F(StartupTest, OldLogsArePurgedAtShutdown) {
  std::string oldLog = client_.ProgramDir() + "log/软件日志20200101.txt";
  std::string freshLog = client_.ProgramDir() + "log/网页日志20200102.txt";
  // Each file holds only the two-byte UTF-16LE byte order mark that log files begin with.
  WriteFileBytes(oldLog, "\xFF\xFE");
  WriteFileBytes(freshLog, "\xFF\xFE");
  // Only the old log's times are set 16 days back; the fresh log keeps the current time, so only
  // the old one is past the age limit.
  struct timeval old[2] = {{time(nullptr) - 16 * 86400, 0}, {time(nullptr) - 16 * 86400, 0}};
  utimes(oldLog.c_str(), old);
  client_.Start();
  ASSERT_TRUE(WaitForOneWindow());
  EXPECT_TRUE(FileExists(oldLog)) << "nothing is purged at start-up";
  CloseAndExpectCleanExit();
  // The purge runs at shutdown, so the old log goes only after the clean exit.
  EXPECT_FALSE(FileExists(oldLog));
  EXPECT_TRUE(FileExists(freshLog));
}

TEST_F(StartupTest, BadFilesAndMissingLogFolderDoNotStopTheClient) {
  // A garbage deployment file and a half-written vadid.ini must neither stop start-up nor raise a
  // second window. The broken vadid.ini is left byte for byte as it was.
  WriteFileBytes(client_.ProgramDir() + "deployment.ini", "\x01\x02 not an ini file [");
  WriteFileBytes(client_.ProgramDir() + "vadid.ini", "[addFirewall\nisAdd");
  std::filesystem::remove_all(client_.ProgramDir() + "log");
  client_.Start();
  ASSERT_TRUE(WaitForOneWindow()) << "no window, or more than one (a message box?)";
  EXPECT_EQ(FindWindows()[0].title, "Vorna商户端 (版本2.0.1)");
  EXPECT_EQ(ReadFileBytes(client_.ProgramDir() + "vadid.ini"), "[addFirewall\nisAdd");
  CloseAndExpectCleanExit();
  // With the log folder removed before start, the client does not create it again.
  EXPECT_FALSE(FileExists(client_.ProgramDir() + "log"));
}

// Installed, the program directory is read-only: the logs, the firewall
// record and the receipt images go to the user's state folder instead.
TEST_F(StartupTest, AReadOnlyProgramDirectoryWritesToTheStateFolder) {
  // Serves the logo so that the page's print call has an image to fetch.
  server_.Http().Get("/logo.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(ReadFileBytes(VORNA_SOURCE_DIR "/tests/print_jobs/fixtures/logo.png"),
                    "image/png");
  });
  // The page writes one console line and one print request with the logo, so each kind of write
  // that the read-only directory must send elsewhere happens once.
  page_ =
      "<html><body><script>console.log('hello from the page');"
      "app.printInvoice('R1','<!--table \"IMG w25\">" +
      server_.Origin() + "/logo.png</table-->',1,80);</script></body></html>";
  // Adds a printer named till to the harness's device lab, using the lab tool from the program
  // directory before that directory is made read-only.
  ASSERT_EQ(std::system(("VORNA_DEVICE_LAB=" + client_.DeviceLab() + " " + client_.ProgramDir() +
                         "vorna-lab printer add till >/dev/null")
                            .c_str()),
            0);
  client_.MakeProgramDirReadOnly();
  client_.Start();
  ASSERT_TRUE(WaitForOneWindow());
  const std::string state = client_.StateHome() + "vorna-client/";
  EXPECT_TRUE(WaitFor([&] { return FileExists(state + "logo.png"); }));
  EXPECT_TRUE(
      WaitFor([&] { return ReadIniInt(state + "vadid.ini", "addFirewall", "isAdd", 0) == 1; }));
  // The program directory's log folder must stay empty (checked below), so the web log line must
  // turn up in the log folder LogDir gives.
  EXPECT_TRUE(WaitFor([&] {
    return ReadLogText(client_.LogDir(), "网页日志").find("hello from the page") !=
           std::string::npos;
  }));
  CloseAndExpectCleanExit();
  EXPECT_TRUE(std::filesystem::is_empty(client_.ProgramDir() + "log"));
  EXPECT_FALSE(FileExists(client_.ProgramDir() + "vadid.ini"));
  EXPECT_FALSE(FileExists(client_.ProgramDir() + "logo.png"));
}

}  // namespace
}  // namespace vorna::test
