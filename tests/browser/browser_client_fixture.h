#pragma once
// The real client under a virtual display against a local test server: pages
// by path, the requests they caused, and the client's windows.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "client_harness.h"
#include "platform/main_window_address.h"
#include "test_server.h"

// After the HTTP library: Xlib's macros (Success, ...) would clash with it.
#include <X11/Xlib.h>

namespace vorna::test {

// Title and address of each page the engine's remote inspector lists.
struct InspectorTarget {
  std::string title, url;
};
inline std::vector<InspectorTarget> InspectorTargets() {
  httplib::Client inspector("127.0.0.1", 8180);
  inspector.set_connection_timeout(2);
  inspector.set_read_timeout(2);
  std::vector<InspectorTarget> targets;
  auto res = inspector.Get("/");
  if (!res || res->status != 200) return targets;
  static const std::regex kTarget(
      "<div class=\"targetname\">([^<]*)</div><div class=\"targeturl\">([^<]*)</div>");
  for (std::sregex_iterator it(res->body.begin(), res->body.end(), kTarget), end; it != end; ++it)
    targets.push_back({(*it)[1].str(), (*it)[2].str()});
  return targets;
}

class BrowserClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    // Windows come and go while the helpers look at them (a window manager
    // reparents them too); Xlib's default handler would end the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  void StartServer() {
    server_.Http().set_logger([this](const httplib::Request& req, const httplib::Response&) {
      std::lock_guard lock(mutex_);
      seen_[req.path].push_back(req.headers);
      auto value = req.params.find("v");
      values_[req.path].push_back(value == req.params.end() ? "" : value->second);
    });
    server_.Start();
    client_.WriteDeployment(server_.Origin());
  }
  void Page(const std::string& path, const std::string& html) {
    server_.Http().Get(path, [html](const httplib::Request&, httplib::Response& res) {
      res.set_content(html, "text/html");
    });
  }
  // Headers of the requests seen for `path`, in arrival order.
  std::vector<httplib::Headers> Seen(const std::string& path) {
    std::lock_guard lock(mutex_);
    return seen_[path];
  }
  bool WaitForRequest(const std::string& path, size_t count = 1, double seconds = 30) {
    return WaitFor([&] { return Seen(path).size() >= count; }, seconds);
  }
  // The query parameter "v" of each request for `path` ("" when absent): how
  // test pages report.
  std::vector<std::string> Values(const std::string& path) {
    std::lock_guard lock(mutex_);
    return values_[path];
  }
  // Answers every `path` in `paths` with an empty page, for reports.
  void ReportPaths(std::initializer_list<const char*> paths) {
    for (const char* path : paths) Page(path, "ok");
  }
  static std::string Header(const httplib::Headers& headers, const std::string& name) {
    std::string joined;
    auto [begin, end] = headers.equal_range(name);
    for (auto it = begin; it != end; ++it) joined += (joined.empty() ? "" : "|") + it->second;
    return joined;
  }
  XWindow WaitForMainWindow() {
    XWindow found;
    WaitFor([&] {
      for (const auto& w : FindWindows())
        if (w.title == "Vorna商户端 (版本2.0.1)") return found = w, true;
      return false;
    });
    return found;
  }
  // The first window of `wmClass` whose title starts with `title`, waiting for it.
  XWindow WaitForWindow(const std::string& title, const std::string& wmClass = "TILLSHELL",
                        double seconds = 30) {
    XWindow found;
    WaitFor(
        [&] {
          for (const auto& w : FindWindows(wmClass))
            if (w.title.rfind(title, 0) == 0) return found = w, true;
          return false;
        },
        seconds);
    return found;
  }
  // A message box "提示" other than `previous`.
  XWindow WaitForBox(unsigned long previous = 0) {
    XWindow found;
    WaitFor([&] {
      for (const auto& w : FindWindows())
        if (w.title == "提示" && w.id != previous) return found = w, true;
      return false;
    });
    return found;
  }
  bool HasWindow(const std::string& title, const std::string& wmClass = "TILLSHELL") {
    for (const auto& w : FindWindows(wmClass))
      if (w.title.rfind(title, 0) == 0) return true;
    return false;
  }
  // A page that asks for /painted once its first frame is on the screen: a
  // click sent before that may reach a view that has not laid the page out.
  void PageForClicks(const std::string& path, const std::string& body) {
    Page(path, "<html><body style='margin:0'>" + body +
                   "<script>requestAnimationFrame(() => requestAnimationFrame(() => "
                   "fetch('/painted')));</script></body></html>");
    Page("/painted", "ok");
  }
  // The client's window procedure, reached the way other processes reach it.
  bool Post(uint32_t message, uint64_t wParam, int64_t lParam = 0) {
    return PostWindowMessage(FindMainWindow(), message, wParam, lParam);
  }
  void CloseMainWindowAndExpectExit() {
    XWindow main = WaitForMainWindow();
    ASSERT_NE(main.id, 0u);
    RequestClose(main.id);
    EXPECT_EQ(client_.WaitForExit(), 0);
  }

  TestServer server_;
  ClientHarness client_;
  std::mutex mutex_;
  std::map<std::string, std::vector<httplib::Headers>> seen_;
  std::map<std::string, std::vector<std::string>> values_;
};

}  // namespace vorna::test
