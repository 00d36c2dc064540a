// The real client under a virtual display, against a local test server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "browser_client_fixture.h"

// After the HTTP library: Xlib's macros (Success, ...) would clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vorna::test {
namespace {

// The value the client adds to My-Header on each request.
constexpr const char* kOurHeader = "vornaer_master_pc";

TEST_F(BrowserClientTest, IdentificationHeadersOnEveryKindOfRequest) {
  if (!std::filesystem::exists(client_.ProgramDir() + "webext"))
    GTEST_SKIP() << "the web-extension module is not built";
  Page("/master/login",
       "<html><body><iframe src='/frame'></iframe><script>"
       "var x = new XMLHttpRequest(); x.open('GET', '/xhr'); x.send();"
       "fetch('/fetch');"
       "fetch('/own', {headers: {'My-Header': 'page-value'}});"
       "</script></body></html>");
  Page("/frame", "<html><body>frame</body></html>");
  for (const char* path : {"/xhr", "/fetch", "/own"}) Page(path, "ok");
  StartServer();
  // Even with a Taiwanese Chinese system language, Accept-Language must start with zh-CN,zh.
  client_.SetEnv("LANGUAGE=zh_TW");  // a Chinese system language
  client_.Start();
  // The page, its frame, an XMLHttpRequest and two fetches must each carry both headers.
  for (const char* path : {"/master/login", "/frame", "/xhr", "/fetch", "/own"}) {
    ASSERT_TRUE(WaitForRequest(path)) << path;
    httplib::Headers headers = Seen(path).front();
    EXPECT_EQ(Header(headers, "My-Version"), "2.0.1") << path;
    if (std::string(path) == "/own") {
      // The page's value stays beside ours, in one header line.
      EXPECT_EQ(Header(headers, "My-Header"), std::string("page-value, ") + kOurHeader);
    } else {
      EXPECT_EQ(Header(headers, "My-Header"), kOurHeader) << path;
    }
  }
  std::string languages = Header(Seen("/master/login").front(), "Accept-Language");
  EXPECT_EQ(languages.rfind("zh-CN,zh", 0), 0u) << languages;
  CloseMainWindowAndExpectExit();
}

TEST_F(BrowserClientTest, SessionAndPersistentCookiesSurviveARestart) {
  std::atomic<int> logins{0};
  server_.Http().Get("/master/login", [&](const httplib::Request&, httplib::Response& res) {
    // Only the first response sets cookies: a session cookie and one kept for an hour. The request
    // from the second start then shows what was stored.
    if (logins++ == 0) {
      res.set_header("Set-Cookie", "session=s1; Path=/");
      res.headers.emplace("Set-Cookie", "kept=k2; Path=/; Max-Age=3600");
    }
    res.set_content("<html><body>login</body></html>", "text/html");
  });
  StartServer();
  client_.Start();
  ASSERT_TRUE(WaitForRequest("/master/login"));
  CloseMainWindowAndExpectExit();
  // The cookie file is in the profile folder by the time the client has exited.
  EXPECT_TRUE(std::filesystem::exists(client_.DataHome() + "quellanrazodazevorna/Cookies"));

  client_.Start();
  ASSERT_TRUE(WaitForRequest("/master/login", 2));
  // The request from the second start must carry both cookies, so even the session cookie outlives
  // the restart.
  std::string cookies = Header(Seen("/master/login")[1], "Cookie");
  EXPECT_NE(cookies.find("session=s1"), std::string::npos) << cookies;
  EXPECT_NE(cookies.find("kept=k2"), std::string::npos) << cookies;
  CloseMainWindowAndExpectExit();
}

// A page that keeps changing a cookie is saved while it does (at most half a
// second after the first unsaved change), so a kill loses at most the last
// moments.
TEST_F(BrowserClientTest, ACookieChangedEveryFiftyMillisecondsIsSavedWhileItChanges) {
  std::atomic<int> last{-1};
  // The page sets tick 100 times, every 50 ms, for about 5 s, then reports the last value.
  Page("/master/login",
       "<html><body><script>var n = 0; var timer = setInterval(function() {"
       "  document.cookie = 'tick=' + (++n) + '; Max-Age=3600; Path=/';"
       "  if (n === 100) { clearInterval(timer); fetch('/done?n=' + n); }"
       "}, 50);</script></body></html>");
  server_.Http().Get("/done", [&](const httplib::Request& req, httplib::Response&) {
    last = std::stoi(req.get_param_value("n"));
  });
  StartServer();
  client_.Start();
  ASSERT_TRUE(WaitFor([&] { return last > 0; }));
  client_.Kill();  // SIGKILL: no save at exit

  std::ifstream file(client_.DataHome() + "quellanrazodazevorna/Cookies");
  int saved = -1;
  // Cookie lines start with the name and a tab, and stoi reads the digits after "tick\t" up to the
  // next tab.
  for (std::string line; std::getline(file, line);)
    if (line.rfind("tick\t", 0) == 0) saved = std::stoi(line.substr(5));
  // 20 changes a second: a value from the last second of the five.
  EXPECT_GE(saved, last - 20) << "the page set " << last;
}

// Colour of one screen pixel as 0xRRGGBB.
unsigned long ScreenPixel(int x, int y) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 0;
  unsigned long pixel = 0;
  if (XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap)) {
    // Only the low 24 bits are kept, so the value compares as 0xRRGGBB.
    pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
  }
  XCloseDisplay(d);
  return pixel;
}

TEST_F(BrowserClientTest, BackgroundColourSwitchShowsBehindATransparentPage) {
  Page("/master/login", "<html><body style='background:transparent'></body></html>");
  StartServer();
  client_.Start({"--background-color=#00ff00"});
  XWindow main = WaitForMainWindow();
  ASSERT_TRUE(WaitFor([] { return FindWindows("VornaLoading").empty(); }));
  // A point 20 px in from the window's bottom-left corner must show, through the transparent page,
  // the green given on the command line.
  EXPECT_TRUE(
      WaitFor([&] { return ScreenPixel(main.x + 20, main.y + main.height - 20) == 0x00FF00; }, 10))
      << std::hex << ScreenPixel(main.x + 20, main.y + main.height - 20);
  CloseMainWindowAndExpectExit();
}

// This run's engine folders of process `pid` in the temporary folder.
std::vector<std::string> RunFolders(pid_t pid) {
  std::vector<std::string> found;
  // The trailing dash keeps pid 12 from matching the folders of pid 123.
  std::string prefix = "vorna-engine-" + std::to_string(pid) + "-";
  // g_get_tmp_dir is GLib's temporary folder, taken from TMPDIR or else /tmp.
  for (const auto& entry : std::filesystem::directory_iterator(g_get_tmp_dir()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  return found;
}

TEST_F(BrowserClientTest, EngineFolderGoesAtExitAndAfterAKill) {
  Page("/master/login", "<html><body>login</body></html>");
  StartServer();
  pid_t killed = client_.Start();
  ASSERT_TRUE(WaitForRequest("/master/login"));
  // Each running client has exactly one engine folder.
  ASSERT_EQ(RunFolders(killed).size(), 1u);
  client_.Kill();  // leaves its folder behind
  ASSERT_EQ(RunFolders(killed).size(), 1u);

  pid_t clean = client_.Start();
  ASSERT_TRUE(WaitForRequest("/master/login", 2));
  EXPECT_TRUE(RunFolders(killed).empty()) << "the next start removes what a dead client left";
  EXPECT_EQ(RunFolders(clean).size(), 1u);
  CloseMainWindowAndExpectExit();
  EXPECT_TRUE(RunFolders(clean).empty());
}

// Listening TCP sockets on `port` as "address:port" in /proc/net/tcp{,6} form.
std::vector<std::string> ListeningAddresses(int port) {
  std::vector<std::string> found;
  char portHex[8];
  // /proc/net/tcp writes ports as four uppercase hex digits: 8180 is 1FF4.
  snprintf(portHex, sizeof portHex, "%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    // The first line holds the column headers.
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      // State 0A is LISTEN. The local field is address:port in hex, so its last four characters
      // are the port.
      if (state == "0A" && local.size() > 5 && local.substr(local.size() - 4) == portHex)
        found.push_back(local);
    }
  }
  return found;
}

TEST_F(BrowserClientTest, InspectorAnswersOnLoopbackOnly) {
  Page("/master/login", "<html><body>login</body></html>");
  StartServer();
  client_.Start();
  ASSERT_TRUE(WaitForRequest("/master/login"));
  httplib::Client inspector("127.0.0.1", 8180);
  inspector.set_connection_timeout(2);
  bool answered = WaitFor([&] {
    auto res = inspector.Get("/");
    return res && res->status == 200 && res->body.find("Inspect") != std::string::npos;
  });
  EXPECT_TRUE(answered);
  std::vector<std::string> listening = ListeningAddresses(8180);
  ASSERT_FALSE(listening.empty());
  // /proc writes IPv4 addresses as byte-reversed hex, so 0100007F is 127.0.0.1. An IPv6 or any
  // other address fails here, so only IPv4 loopback may listen on 8180.
  for (const auto& address : listening) EXPECT_EQ(address, "0100007F:1FF4");
  CloseMainWindowAndExpectExit();
}

TEST_F(BrowserClientTest, LoadingDialogLastsUntilTheFirstLoadEnds) {
  std::atomic<bool> slowDone{false};
  // The image takes 3 s to answer, which keeps the first load open.
  Page("/master/login", "<html><body>login <img src='/slow.png'></body></html>");
  server_.Http().Get("/slow.png", [&](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    slowDone = true;
    res.set_content("", "image/png");
  });
  StartServer();
  client_.Start();
  XWindow main = WaitForMainWindow();
  ASSERT_TRUE(WaitFor([] { return FindWindows("VornaLoading").size() == 1; }));
  EXPECT_FALSE(slowDone) << "the dialog must show while the page loads";
  XWindow dialog = FindWindows("VornaLoading")[0];
  // The dialog is centred horizontally and placed a third of the spare height down. With a 900 px
  // main window and a 300 px dialog, it sits 200 px below the main window's top.
  EXPECT_EQ(dialog.x, main.x + (main.width - dialog.width) / 2);
  EXPECT_EQ(dialog.y, main.y + (main.height - dialog.height) / 3);
  ASSERT_TRUE(WaitFor([] { return FindWindows("VornaLoading").empty(); }));
  EXPECT_TRUE(slowDone) << "the dialog must last until the load ends";
  EXPECT_TRUE(client_.Running());
  CloseMainWindowAndExpectExit();
}

TEST_F(BrowserClientTest, ClosingWhileASlowPageLoadsEndsTheProcess) {
  std::atomic<bool> requested{false}, release{false};
  server_.Http().Get("/master/login", [&](const httplib::Request&, httplib::Response& res) {
    requested = true;
    // The handler holds the page for up to 20 s, until release is set, so the close arrives in the
    // middle of the load.
    WaitFor([&] { return release.load(); }, 20);
    res.set_content("<html><body>late</body></html>", "text/html");
  });
  StartServer();
  client_.Start();
  XWindow main = WaitForMainWindow();
  ASSERT_NE(main.id, 0u);
  ASSERT_TRUE(WaitFor([&] { return requested.load(); }));  // the page is loading now
  RequestClose(main.id);
  EXPECT_EQ(client_.WaitForExit(), 0);
  // After the exit, no window is found.
  EXPECT_TRUE(FindWindows().empty());
  release = true;
  server_.Stop();  // the handler uses this test's locals
}

TEST_F(BrowserClientTest, PopupIsOwnedAndPlacedByItsNameAndTheLastWindowEndsTheLoop) {
  // The window name no_100_50_300_200 asks for x 100, y 50, width 300 and height 200.
  Page("/master/login",
       "<html><body><script>window.open('/popup', 'no_100_50_300_200');</script></body></html>");
  Page("/popup", "<html><body>popup</body></html>");
  StartServer();
  client_.Start();
  XWindow main = WaitForMainWindow();
  XWindow popup;
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& w : FindWindows())
      if (w.title == "Vorna商户端") return popup = w, true;
    return false;
  }));
  EXPECT_EQ(popup.x, 100);
  EXPECT_EQ(popup.y, 50);
  EXPECT_EQ(popup.width, 300);
  EXPECT_EQ(popup.height, 200);
  EXPECT_EQ(popup.frameX, popup.x) << "caption-less";
  EXPECT_EQ(TransientFor(popup.id), main.id) << "owned by the main window";
  ASSERT_TRUE(WaitForRequest("/popup"));
  // The pop-up's request gives the opening page's origin as its Referer.
  EXPECT_EQ(Header(Seen("/popup").front(), "Referer").find(server_.Origin()), 0u);

  // The main window goes first; the loop goes on while the pop-up is open.
  RequestClose(main.id);
  // Closing the main window leaves the pop-up as the only window, and the client keeps running.
  EXPECT_TRUE(WaitFor([&] { return FindWindows().size() == 1; }));
  EXPECT_TRUE(client_.Running());
  RequestClose(popup.id);
  EXPECT_EQ(client_.WaitForExit(), 0);
}

TEST_F(BrowserClientTest, CtrlClickOpensAWindowThatTakesOverTheChannel) {
  if (system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
  PageForClicks("/master/login",
                "<a href='/linked' style='display:block;width:100%;height:400px;"
                "background:#ccc'>link</a>");
  Page("/linked", "<html><body>linked</body></html>");
  StartServer();
  client_.Start();
  XWindow main = WaitForMainWindow();
  ASSERT_TRUE(WaitFor([] { return FindWindows("VornaLoading").empty(); }));
  ASSERT_TRUE(WaitForRequest("/painted"));
  // Holding Ctrl during the click opens the link in a new window instead of navigating the main
  // one.
  std::string click = "xdotool mousemove " + std::to_string(main.x + 100) + " " +
                      std::to_string(main.y + 100) + " keydown ctrl click 1 keyup ctrl";
  ASSERT_EQ(system(click.c_str()), 0);
  ASSERT_TRUE(WaitForRequest("/linked"));
  ASSERT_TRUE(WaitFor([] { return FindWindows().size() == 2; }));
  // Both windows carry the main window's title.
  for (const auto& w : FindWindows()) EXPECT_EQ(w.title, "Vorna商户端 (版本2.0.1)");
  EXPECT_EQ(Seen("/master/login").size(), 1u);  // the main window did not navigate

  // With the main window gone the other one answers the channel.
  RequestClose(main.id);
  ASSERT_TRUE(WaitFor([] { return FindWindows().size() == 1; }));
  // 32008 makes the remaining window load the start page again, as it makes the main window do in
  // the reload test.
  ASSERT_TRUE(Post(kWmCommand, 32008));
  EXPECT_TRUE(WaitForRequest("/master/login", 2));
  ASSERT_TRUE(Post(kWmCommand, 32002));  // download failed: a message box
  XWindow box;
  EXPECT_TRUE(WaitFor([&] {
    for (const auto& w : FindWindows())
      if (w.title == "提示") return box = w, true;
    return false;
  }));
  // Closing the box leaves the single browser window.
  RequestClose(box.id);
  EXPECT_TRUE(WaitFor([] { return FindWindows().size() == 1; }));
  ASSERT_TRUE(Post(kWmCommand, 105));
  EXPECT_EQ(client_.WaitForExit(), 0);
}

TEST_F(BrowserClientTest, CommandsReloadTheStartPageAndExit) {
  Page("/master/login", "<html><body>login</body></html>");
  StartServer();
  client_.Start();
  ASSERT_TRUE(WaitForRequest("/master/login"));
  ASSERT_TRUE(WaitFor([] { return FindWindows("VornaLoading").empty(); }));
  ASSERT_TRUE(Post(kWmCommand, 32008));
  EXPECT_TRUE(WaitForRequest("/master/login", 2));
  ASSERT_TRUE(Post(kWmCommand, 105));
  EXPECT_EQ(client_.WaitForExit(), 0);
}

TEST_F(BrowserClientTest, FullScreenOnOffAndToggle) {
  WindowManagerProcess wm;
  if (!wm.Running()) GTEST_SKIP() << "openbox is not available";
  Page("/master/login", "<html><body>login</body></html>");
  StartServer();
  client_.Start();
  XWindow before = WaitForMainWindow();
  ASSERT_NE(before.id, 0u);
  ASSERT_TRUE(WaitFor([] { return FindWindows("VornaLoading").empty(); }));
  const auto [screenWidth, screenHeight] = ScreenSize();
  auto covers = [&, screenWidth = screenWidth, screenHeight = screenHeight] {
    XWindow w = WaitForMainWindow();
    return w.x == 0 && w.y == 0 && w.width == screenWidth && w.height == screenHeight;
  };
  auto maximized = [&] {
    XWindow w = WaitForMainWindow();
    // Maximized with y > 0 separates the framed, maximized window from the full-screen one at 0,0.
    return HasWindowState(w.id, "_NET_WM_STATE_MAXIMIZED_VERT") &&
           HasWindowState(w.id, "_NET_WM_STATE_MAXIMIZED_HORZ") && w.y > 0;  // framed again
  };
  // For this message, 1 turns full screen on, 0 turns it off, 2 toggles it, and any other value is
  // ignored, as the steps below show.
  const uint32_t kSetFullScreen = 32609;

  ASSERT_TRUE(Post(kSetFullScreen, 1));
  EXPECT_TRUE(WaitFor(covers, 10));
  ASSERT_TRUE(Post(kSetFullScreen, 1));  // already on: nothing changes
  g_usleep(500 * 1000);
  EXPECT_TRUE(covers());
  EXPECT_FALSE(maximized());
  ASSERT_TRUE(Post(kSetFullScreen, 7));  // not a request
  ASSERT_TRUE(Post(kSetFullScreen, 0));
  EXPECT_TRUE(WaitFor(maximized, 10));

  ASSERT_TRUE(Post(kSetFullScreen, 2));
  EXPECT_TRUE(WaitFor(covers, 10));
  ASSERT_TRUE(Post(kSetFullScreen, 2));
  EXPECT_TRUE(WaitFor(maximized, 10));
  CloseMainWindowAndExpectExit();
}

TEST_F(BrowserClientTest, PageFullScreenMaximizesAndRestores) {
  WindowManagerProcess wm;
  if (!wm.Running()) GTEST_SKIP() << "openbox is not available";
  if (system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
  PageForClicks(
      "/master/login",
      "<div style='width:100%;height:300px' onclick=\""
      "if (document.fullscreenElement) document.exitFullscreen().then(() => fetch('/left'));"
      "else document.documentElement.requestFullscreen().then(() => fetch('/entered'),"
      " () => fetch('/refused'));\">page</div>");
  for (const char* path : {"/entered", "/left", "/refused"}) Page(path, "ok");
  StartServer();
  client_.Start();
  XWindow main = WaitForMainWindow();
  ASSERT_TRUE(WaitFor([] { return FindWindows("VornaLoading").empty(); }));
  ASSERT_TRUE(WaitForRequest("/painted"));
  // Page full screen maximizes the window rather than covering the screen, so the check reads the
  // window state, not the geometry.
  auto maximized = [&] {
    XWindow w = WaitForMainWindow();
    return HasWindowState(w.id, "_NET_WM_STATE_MAXIMIZED_VERT");
  };
  auto click = [&] {
    // The position is read again on each click because the window moves when it is maximized.
    XWindow w = WaitForMainWindow();
    std::string command = "xdotool mousemove " + std::to_string(w.x + 50) + " " +
                          std::to_string(w.y + 50) + " click 1";
    return system(command.c_str()) == 0;
  };
  ASSERT_FALSE(maximized());
  ASSERT_TRUE(click());
  EXPECT_TRUE(WaitFor(maximized, 10));
  EXPECT_TRUE(WaitForRequest("/entered", 1, 10));
  EXPECT_TRUE(Seen("/refused").empty());
  ASSERT_TRUE(click());
  // The second click leaves page full screen, and the window is no longer maximized.
  EXPECT_TRUE(WaitFor([&] { return !maximized(); }, 10));
  EXPECT_TRUE(WaitForRequest("/left", 1, 10));
  CloseMainWindowAndExpectExit();
}

}  // namespace
}  // namespace vorna::test
