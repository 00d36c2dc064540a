// What the browser client decides in the real client: no context menu,
// alert and confirm boxes, keyboard shortcuts, load-error pages, external
// schemes, reloading after the web process died, and permissions.
#include <glib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "browser_client_fixture.h"

namespace vorna::test {
namespace {

int Count(const std::vector<std::string>& values, const std::string& value) {
  return static_cast<int>(std::count(values.begin(), values.end(), value));
}

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  // Searching again from at + 1 counts overlapping matches: "aa" occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class BrowserBehaviourTest : public BrowserClientTest {
 protected:
  void SetUp() override {
    BrowserClientTest::SetUp();
    // xdotool is checked only when the base fixture has not already skipped the test.
    if (IsSkipped()) return;
    if (!HaveCommand("xdotool")) GTEST_SKIP() << "needs xdotool";
  }
  // Starts the client and waits until its first page is painted and the
  // loading dialog has gone, so keys and clicks reach the page.
  XWindow StartAndWaitForPage() {
    StartServer();
    client_.Start();
    XWindow main = WaitForMainWindow();
    EXPECT_TRUE(WaitFor([] { return FindWindows("VornaLoading").empty(); }));
    EXPECT_TRUE(WaitForRequest("/painted"));
    return main;
  }
  void KillWebProcesses() {
    // Kills every web-process child of the client at once with SIGKILL, which gives them no chance
    // to shut down.
    for (pid_t pid : ChildProcesses(client_.Pid(), "WebKitWebProces")) kill(pid, SIGKILL);
  }
};

TEST_F(BrowserBehaviourTest, NoContextMenuAndAlertAndConfirmAnswerThePage) {
  WindowManagerProcess wm;
  if (!wm.Running()) GTEST_SKIP() << "openbox is not available";
  // The div fills y 0 to 200 and the button lies below it at y 200 to 260, so clicks at main.y +
  // 50 and main.y + 230 hit the div and the button.
  PageForClicks("/master/login",
                "<div style='height:200px' oncontextmenu=\"fetch('/contextmenu')\">page</div>"
                "<button style='width:200px;height:60px' onclick=\"alert('提醒');"
                "fetch('/after-alert'); fetch('/confirm?v=' + confirm('确定吗'));"
                "fetch('/confirm?v=' + confirm('真的吗'));\">go</button>");
  ReportPaths({"/contextmenu", "/after-alert", "/confirm"});
  XWindow main = StartAndWaitForPage();

  // Comparing the count of mapped top-level windows before and after the right click shows whether
  // any menu appeared.
  const int windowsBefore = MappedTopLevelWindows();
  ASSERT_TRUE(Xdotool("mousemove " + std::to_string(main.x + 50) + " " +
                      std::to_string(main.y + 50) + " click 3"));
  // The arrival of /contextmenu proves the right click reached the page. The half-second wait
  // gives a menu time to map.
  ASSERT_TRUE(WaitForRequest("/contextmenu"));
  g_usleep(500 * 1000);
  EXPECT_EQ(MappedTopLevelWindows(), windowsBefore) << "a menu appeared";

  ASSERT_TRUE(Xdotool("mousemove " + std::to_string(main.x + 50) + " " +
                      std::to_string(main.y + 230) + " click 1"));
  XWindow alert = WaitForBox();
  ASSERT_NE(alert.id, 0u);
  // The alert box is owned by the main window.
  EXPECT_EQ(TransientFor(alert.id), main.id);
  g_usleep(1000 * 1000);
  // alert blocks the page's script, so no /after-alert may arrive while the box is open.
  EXPECT_TRUE(Seen("/after-alert").empty()) << "the page goes on only after 确定";
  ASSERT_TRUE(Xdotool("key Return"));
  EXPECT_TRUE(WaitForRequest("/after-alert"));

  // Passing the alert's id makes the wait find the next box, not the alert that is closing.
  XWindow confirm = WaitForBox(alert.id);
  ASSERT_NE(confirm.id, 0u);
  ASSERT_TRUE(Xdotool("key Return"));  // 确定 is the default
  ASSERT_TRUE(WaitForRequest("/confirm"));
  XWindow second = WaitForBox(confirm.id);
  ASSERT_NE(second.id, 0u);
  ASSERT_TRUE(Xdotool("key Escape"));
  // Return answered the first confirm with true and Escape answered the second with false, in that
  // order.
  ASSERT_TRUE(WaitForRequest("/confirm", 2));
  EXPECT_EQ(Values("/confirm"), (std::vector<std::string>{"true", "false"}));

  // A box still open when its window is closed answers and goes with it, and
  // so does the one the page asks for next.
  ASSERT_TRUE(Xdotool("mousemove " + std::to_string(main.x + 50) + " " +
                      std::to_string(main.y + 230) + " click 1"));
  // The alert from the new click is still open when the close message arrives, and the client must
  // still exit with 0.
  ASSERT_NE(WaitForBox(second.id).id, 0u);
  ASSERT_TRUE(Post(kWmClose, 0));
  EXPECT_EQ(client_.WaitForExit(), 0);
}

TEST_F(BrowserBehaviourTest, ShortcutsReloadFullScreenClearCacheAndInspector) {
  WindowManagerProcess wm;
  if (!wm.Running()) GTEST_SKIP() << "openbox is not available";
  PageForClicks("/master/login",
                "<script>addEventListener('keydown', e => fetch('/key?v=' + e.key));</script>");
  ReportPaths({"/key"});
  // A marker file in the profile folder shows whether clearing the cache really empties the
  // folder.
  const std::string profile = client_.DataHome() + "quellanrazodazevorna/";
  std::filesystem::create_directories(profile);
  WriteFileBytes(profile + "marker", "x");
  XWindow main = StartAndWaitForPage();

  // F5 reloads, with or without Ctrl, and the page never sees it.
  ASSERT_TRUE(Xdotool("key F5"));
  // Counts add up across the test: the first load plus F5 makes two requests and two paints, and
  // ctrl+F5 makes three.
  EXPECT_TRUE(WaitForRequest("/master/login", 2));
  ASSERT_TRUE(WaitForRequest("/painted", 2));
  ASSERT_TRUE(Xdotool("key ctrl+F5"));
  EXPECT_TRUE(WaitForRequest("/master/login", 3));
  ASSERT_TRUE(WaitForRequest("/painted", 3));

  // F11 toggles full screen, and the page sees it each time.
  const auto [screenWidth, screenHeight] = ScreenSize();
  // A lambda cannot capture structured bindings before C++20, so the sizes are copied in as w and
  // h. The window covers the screen when it sits at 0,0 with the screen's size.
  auto covers = [&, w = screenWidth, h = screenHeight] {
    XWindow now = WaitForMainWindow();
    return now.x == 0 && now.y == 0 && now.width == w && now.height == h;
  };
  ASSERT_TRUE(Xdotool("key F11"));
  EXPECT_TRUE(WaitFor(covers, 10));
  ASSERT_TRUE(Xdotool("key F11"));
  EXPECT_TRUE(WaitFor([&] { return !covers(); }, 10));
  // Both presses of F11 reach the page as keydown events.
  EXPECT_TRUE(WaitFor([&] { return Count(Values("/key"), "F11") == 2; }, 10));

  // Only exactly Ctrl+Shift+Delete asks, and Num Lock does not get in the way.
  ASSERT_TRUE(Xdotool("key ctrl+alt+shift+Delete key ctrl+Delete"));
  // Turning Num Lock on adds a modifier the shortcut has to ignore.
  ASSERT_TRUE(Xdotool("key Num_Lock"));
  ASSERT_TRUE(Xdotool("key ctrl+shift+Delete"));
  XWindow box = WaitForBox();
  ASSERT_TRUE(Xdotool("key Num_Lock"));  // the display is shared with later tests
  ASSERT_NE(box.id, 0u);
  EXPECT_EQ(TransientFor(box.id), WaitForMainWindow().id);
  // Nothing is cleared before the box is confirmed.
  EXPECT_TRUE(FileExists(profile + "marker"));
  ASSERT_TRUE(Xdotool("key Return"));
  const std::string config = client_.DataHome() + "quellanrazodazevornaconfig/config.ini";
  // After Return the marker disappears and the config file records clearCache=1.
  EXPECT_TRUE(WaitFor([&] { return !FileExists(profile + "marker"); }, 10));
  EXPECT_NE(ReadFileBytes(config).find("clearCache=1"), std::string::npos) << ReadFileBytes(config);

  ASSERT_TRUE(WaitFor([&] { return !HasWindow("提示"); }));
  ASSERT_TRUE(Xdotool("key ctrl+shift+F12"));
  EXPECT_NE(WaitForWindow("Web Inspector").id, 0u);
  // The client takes F5 and F12 for itself, so the page reported neither key.
  EXPECT_EQ(Count(Values("/key"), "F5"), 0);
  EXPECT_EQ(Count(Values("/key"), "F12"), 0);
  (void)main;
  // Command 105 ends the client, which must exit with 0.
  ASSERT_TRUE(Post(kWmCommand, 105));
  EXPECT_EQ(client_.WaitForExit(), 0);
}

TEST_F(BrowserBehaviourTest, RefusedLoadsShowTheErrorPagesAndLogOnce) {
  WindowManagerProcess wm;  // keys for the page's button
  if (!wm.Running()) GTEST_SKIP() << "openbox is not available";
  // Nothing listens on this port, so both the frame and the later navigation fail to load.
  const std::string refused = "http://127.0.0.1:" + std::to_string(RefusingPort());
  std::atomic<int> logins{0};
  // Only the first serving navigates away after reporting. Later servings stay, so the start page
  // loaded again by the error page's button does not move on to fail once more.
  server_.Http().Get("/master/login", [&](const httplib::Request&, httplib::Response& res) {
    // The first page has a frame that fails, then goes to an address that fails.
    std::string leave = logins++ == 0 ? "location.href = '" + refused + "/main';" : "";
    res.set_content(
        "<html><body><iframe id=f src='" + refused +
            "/frame'></iframe><script>"
            "requestAnimationFrame(() => requestAnimationFrame(() => fetch('/painted')));"
            "function check() {"
            "  let d = null; try { d = document.getElementById('f').contentDocument; } catch (e) {}"
            "  if (!d || !d.title) return setTimeout(check, 100);"
            "  fetch('/frame?v=' + encodeURIComponent(d.title + '|' + d.body.innerText))"
            "    .then(() => { " +
            leave +
            " });"
            "}"
            "check();</script></body></html>",
        "text/html");
  });
  ReportPaths({"/painted", "/frame"});
  StartServer();
  client_.Start();

  // The frame gets the small page; its parent page goes on.
  ASSERT_TRUE(WaitForRequest("/frame"));
  // rfind at position 0 is a prefix test: the frame reports its error page's title, then a bar,
  // then the page text.
  EXPECT_EQ(Values("/frame")[0].rfind("加载失败. . .|", 0), 0u) << Values("/frame")[0];
  EXPECT_NE(Values("/frame")[0].find("请检查网络，重启客户端或者按F5刷新"), std::string::npos);
  // The main frame's page: its button loads the start page again.
  EXPECT_TRUE(
      WaitFor([&] { return Occurrences(client_.SoftwareLog(), "load error code:-102") == 2; }, 15))
      << client_.SoftwareLog();
  ASSERT_TRUE(WaitFor([] { return FindWindows("VornaLoading").empty(); }));
  g_usleep(500 * 1000);
  // Tab moves focus to the error page's button and Return presses it.
  ASSERT_TRUE(Xdotool("key Tab key Return"));
  EXPECT_TRUE(WaitForRequest("/master/login", 2));
  ASSERT_TRUE(WaitForRequest("/frame", 2));
  // The frame of the reloaded start page fails once more and adds the third line, so no failed
  // load is logged twice.
  EXPECT_EQ(Occurrences(client_.SoftwareLog(), "load error code:"), 3)
      << "one line per failed load: " << client_.SoftwareLog();
  CloseMainWindowAndExpectExit();
}

TEST_F(BrowserBehaviourTest, TencentIsQuietAndSpotifyGoesToTheDesktopsHandler) {
  // The client is expected to pass spotify addresses to this desktop handler, and the returned
  // path is where the test looks for the address the handler was given.
  const std::string opened = client_.RegisterHandler("x-scheme-handler/spotify", "spotify");
  Page("/master/login",
       "<html><body><script>"
       "requestAnimationFrame(() => requestAnimationFrame(() => fetch('/painted')));"
       "location.href = 'tencent://message/?uin=1';"
       "setTimeout(() => { fetch('/alive'); location.href = 'spotify:track:42'; }, 1000);"
       "setTimeout(() => fetch('/alive'), 2000);"
       "</script></body></html>");
  ReportPaths({"/painted", "/alive"});
  StartServer();
  client_.Start();
  // The tencent address is dropped with no error page and no load-error line, the spotify address
  // goes to the handler, and the start page is not loaded again.
  EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(opened) == "spotify:track:42\n"; }));
  EXPECT_TRUE(WaitForRequest("/alive", 2)) << "the page stays";
  EXPECT_EQ(Seen("/master/login").size(), 1u);
  EXPECT_EQ(client_.SoftwareLog().find("load error"), std::string::npos) << client_.SoftwareLog();
  CloseMainWindowAndExpectExit();
}

TEST_F(BrowserBehaviourTest, ACrashedWebProcessReloadsTheStartPageWhichPrintsAgain) {
  WindowManagerProcess wm;  // F5 at the end
  if (!wm.Running()) GTEST_SKIP() << "openbox is not available";
  // The variable points vorna-lab at the client's device lab, where the command adds a printer
  // named till.
  const std::string lab = "VORNA_DEVICE_LAB=" + client_.DeviceLab() + " ";
  ASSERT_EQ(
      std::system((lab + client_.ProgramDir() + "vorna-lab printer add till >/dev/null").c_str()),
      0);
  std::atomic<int> logins{0};
  server_.Http().Get("/master/login", [&](const httplib::Request&, httplib::Response& res) {
    // The first serving moves on to /other, so the first crash happens on another page. The second
    // serving is the reload after that crash.
    int serving = ++logins;
    std::string script = "addEventListener('load', () => fetch('/loaded'));";
    if (serving == 1) script += "addEventListener('load', () => location.href = '/other');";
    // Reloaded after the crash: the new web process has app again.
    if (serving == 2)
      script +=
          "function printInvoiceFeedBack(order, code) { fetch('/feedback?v=' + code); }"
          "app.printInvoice('A1', '<!--table \"left\">小票</table-->', 1, 58);";
    res.set_content("<html><body><script>" + script + "</script></body></html>",
                    "text/html; charset=utf-8");
  });
  Page("/other", "<html><body><script>fetch('/other-loaded');</script></body></html>");
  ReportPaths({"/loaded", "/other-loaded", "/feedback"});
  StartServer();
  client_.Start();
  ASSERT_TRUE(WaitForRequest("/other-loaded"));

  // With /other showing, killing the web processes makes the client load the start page again.
  KillWebProcesses();
  ASSERT_TRUE(WaitForRequest("/master/login", 2)) << "another page crashed: the start page again";
  ASSERT_TRUE(WaitForRequest("/feedback"));
  // Feedback code 0 and a non-empty till file show that the print from the reloaded page reached
  // the printer.
  EXPECT_EQ(Values("/feedback")[0], "0");
  EXPECT_FALSE(ReadFileBytes(client_.DeviceLab() + "printers/till").empty());
  ASSERT_TRUE(WaitForRequest("/loaded", 2));

  // The start page itself crashed: no reload, until the cashier presses F5.
  KillWebProcesses();
  // Three seconds with no new request and a still-running client show that the start page is not
  // reloaded after it crashes itself.
  g_usleep(3 * 1000 * 1000);
  EXPECT_EQ(Seen("/master/login").size(), 2u);
  EXPECT_TRUE(client_.Running());
  ASSERT_TRUE(Xdotool("key F5"));
  EXPECT_TRUE(WaitForRequest("/master/login", 3));
  EXPECT_TRUE(WaitForRequest("/loaded", 3)) << "a new web process loads the page";
  CloseMainWindowAndExpectExit();
}

TEST_F(BrowserBehaviourTest, GeolocationIsGrantedOtherPermissionsKeepTheEnginesAnswer) {
  Page("/master/login",
       "<html><body><script>"
       "navigator.geolocation.getCurrentPosition(() => fetch('/geo?v=position'),"
       "  e => fetch('/geo?v=' + e.code), {timeout: 3000});"
       "Notification.requestPermission().then(r => fetch('/notify?v=' + r));"
       "</script></body></html>");
  ReportPaths({"/geo", "/notify"});
  StartServer();
  client_.Start();
  // The page waits at most 3 s for a position, so /geo arrives either way.
  ASSERT_TRUE(WaitForRequest("/geo"));
  ASSERT_TRUE(WaitForRequest("/notify"));
  // 1 would be PERMISSION_DENIED; without a position source it may still be unavailable.
  EXPECT_NE(Values("/geo")[0], "1");
  EXPECT_EQ(Values("/notify")[0], "denied");
  CloseMainWindowAndExpectExit();
}

}  // namespace
}  // namespace vorna::test
