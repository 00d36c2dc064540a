// The real client on a Wayland session: GNOME's compositor (mutter) on its
// headless back end with virtual monitors. With XWayland the client's window
// lands at its start rectangle and the page's screen functions answer from
// RandR; without it the client still starts and says what it cannot do.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "client_harness.h"
#include "test_server.h"

// After the test server and gtest, which Xlib's macros (None, Success) break.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vorna::test {
namespace {

constexpr const char kLimitsLine[] = "没有可用的 X 显示（XWayland）";

// mutter --headless in a session bus of its own, with its runtime folder and
// home in a temporary folder; stopped with everything it started.
class HeadlessCompositor {
 public:
  HeadlessCompositor(const std::vector<std::string>& monitors, bool xwayland) {
    std::vector<std::string> args = {"dbus-run-session",  "--",         "mutter",
                                     "--wayland",         "--headless", "--wayland-display",
                                     "vorna-test-wayland"};
    for (const std::string& monitor : monitors)
      args.insert(args.end(), {"--virtual-monitor", monitor});
    if (!xwayland) args.push_back("--no-x11");
    const std::string log = dir_ / "mutter.log";
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      setenv("XDG_RUNTIME_DIR", dir_.Path().c_str(), 1);
      setenv("HOME", dir_.Path().c_str(), 1);
      setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    setpgid(pid_, pid_);
    // Ready once the Wayland socket is there; with XWayland, once the log
    // names its X display and the X authority file exists.
    const std::regex displayLine("public X11 display (:[0-9]+)");
    ready_ = WaitFor([&] {
      if (!FileExists(dir_ / "vorna-test-wayland")) return false;
      if (!xwayland) return true;
      std::smatch match;
      const std::string text = ReadFileBytes(log);
      if (!std::regex_search(text, match, displayLine)) return false;
      display_ = match[1];
      xauthority_ = XauthorityFile();
      return !xauthority_.empty();
    });
  }
  ~HeadlessCompositor() {
    if (pid_ <= 0) return;
    // mutter first: the session then ends its bus and itself, and reaps it.
    for (pid_t compositor : ChildProcesses(pid_, "mutter")) kill(compositor, SIGTERM);
    if (!WaitFor([this] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 10)) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Ready() const { return ready_; }
  std::string WaylandSocket() const { return dir_ / "vorna-test-wayland"; }
  const std::string& X11Display() const { return display_; }
  const std::string& Xauthority() const { return xauthority_; }
  std::string Log() const { return ReadFileBytes(dir_ / "mutter.log"); }

 private:
  std::string XauthorityFile() const {
    std::string found;
    if (DIR* folder = opendir(dir_.Path().c_str())) {
      while (dirent* entry = readdir(folder))
        if (std::string(entry->d_name).rfind(".mutter-Xwaylandauth", 0) == 0)
          found = dir_ / entry->d_name;
      closedir(folder);
    }
    return found;
  }

  TempDir dir_;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::string display_, xauthority_;
};

bool HaveCompositor() {
  return HaveCommand("mutter") && HaveCommand("Xwayland") && HaveCommand("dbus-run-session");
}

// The test's own X connections go to another display for a while.
class ScopedDisplay {
 public:
  ScopedDisplay(const std::string& display, const std::string& xauthority) {
    for (const char* name : {"DISPLAY", "XAUTHORITY"})
      if (const char* value = getenv(name)) saved_.emplace_back(name, value);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("XAUTHORITY", xauthority.c_str(), 1);
  }
  ~ScopedDisplay() {
    unsetenv("XAUTHORITY");
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

// _NET_FRAME_EXTENTS of a window: left, right, top, bottom of its visible frame.
std::vector<long> FrameExtents(unsigned long window) {
  std::vector<long> extents;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return extents;
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4,
                         False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    const long* values = reinterpret_cast<const long*>(data);
    extents.assign(values, values + count);
    XFree(data);
  }
  XCloseDisplay(display);
  return extents;
}

class WaylandSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveCompositor()) GTEST_SKIP() << "needs mutter, Xwayland and dbus-run-session";
    server_.Http().Get("/master/login", [this](const httplib::Request&, httplib::Response& res) {
      ++loads_;
      res.set_content(
          "<html><body><script>"
          "var r=new XMLHttpRequest();"
          "r.open('GET','/screens?count='+app.getScreenCount()+'&region='+"
          "app.getViceScreenRegion().join(','));r.send();"
          "</script></body></html>",
          "text/html; charset=utf-8");
    });
    server_.Http().Get("/screens", [this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard<std::mutex> guard(lock_);
      screens_ = req.get_param_value("count") + " " + req.get_param_value("region");
    });
    server_.Start();
    client_.WriteDeployment(server_.Origin());
  }
  std::string Screens() {
    std::lock_guard<std::mutex> guard(lock_);
    return screens_;
  }

  TestServer server_;
  ClientHarness client_;
  std::atomic<int> loads_{0};
  std::mutex lock_;
  std::string screens_;
};

TEST_F(WaylandSessionTest, WithXWaylandTheWindowLandsAtItsStartRectangle) {
  HeadlessCompositor session({"1920x1080", "1024x768"}, true);
  ASSERT_TRUE(session.Ready()) << session.Log();
  client_.SetEnv("WAYLAND_DISPLAY=" + session.WaylandSocket());
  client_.SetEnv("DISPLAY=" + session.X11Display());
  client_.SetEnv("XAUTHORITY=" + session.Xauthority());
  client_.Start();

  // The second virtual monitor lies right of the primary one.
  ASSERT_TRUE(WaitFor([this] { return !Screens().empty(); })) << "the page did not report";
  EXPECT_EQ(Screens(), "2 1920,0,1024,768");
  {
    ScopedDisplay xwayland(session.X11Display(), session.Xauthority());
    ASSERT_TRUE(WaitFor([] { return FindWindows().size() == 1; }));
    XWindow window = FindWindows()[0];
    EXPECT_EQ(window.width, 480);
    EXPECT_EQ(window.height, 972);
    // The visible frame's corner (the compositor draws the frame).
    std::vector<long> frame = FrameExtents(window.id);
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_EQ(window.x - frame[0], 1920 - 500);
    EXPECT_EQ(window.y - frame[2], 0);
    RequestClose(window.id);
  }
  EXPECT_EQ(client_.WaitForExit(), 0);
  EXPECT_EQ(client_.SoftwareLog().find(kLimitsLine), std::string::npos);
}

TEST_F(WaylandSessionTest, WithoutXWaylandTheClientStartsAndLogsWhatIsLimited) {
  HeadlessCompositor session({"1920x1080"}, false);
  ASSERT_TRUE(session.Ready()) << session.Log();
  client_.SetEnv("WAYLAND_DISPLAY=" + session.WaylandSocket());
  client_.SetEnv("DISPLAY");  // none
  client_.Start();
  ASSERT_TRUE(WaitFor([this] { return !Screens().empty(); })) << "the page did not load";
  EXPECT_EQ(Screens(), "1 0,0,0,0");
  EXPECT_NE(client_.SoftwareLog().find(kLimitsLine), std::string::npos);
  kill(client_.Pid(), SIGTERM);  // as a session's end closes it
  EXPECT_EQ(client_.WaitForExit(), 0);
}

}  // namespace
}  // namespace vorna::test
