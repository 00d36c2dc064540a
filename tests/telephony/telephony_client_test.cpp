// End to end in the real client, driven through the device lab: landline
// calls from the lab's caller-ID box and mobile calls over UDP reach the
// page's phoneCall with the cleaned numbers, in order.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <deque>
#include <mutex>

#include "client_harness.h"
#include "devices/callerid/callerid_box.h"
#include "test_server.h"
#include "udp_ports.h"

namespace vorna::test {
namespace {

// The page runs what the test hands it (polling /next) and reports each
// phoneCall's number as the body of a POST, exactly as it got it.
const char kPage[] = R"(<html><body><script>
function post(path, body) {
  var r = new XMLHttpRequest(); r.open('POST', path, false); r.send(body);
}
function phoneCall(number) { post('/call', number); }
function pwned() { post('/pwned', ''); }
function next() {
  var r = new XMLHttpRequest();
  r.open('GET', '/next');
  r.onload = function() {
    if (r.responseText) {
      var result;
      try { result = String(eval(r.responseText)); } catch (e) { result = 'error ' + e; }
      post('/result', result);
    }
    setTimeout(next, 20);
  };
  r.onerror = function() { setTimeout(next, 100); };
  r.send();
}
next();
</script></body></html>)";

class TelephonyClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    auto& http = server_.Http();
    http.Get("/master/login", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(kPage, "text/html; charset=utf-8");
    });
    http.Get("/next", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard guard(lock_);
      std::string script;
      if (!scripts_.empty()) {
        script = scripts_.front();
        scripts_.pop_front();
      }
      response.set_content(script, "text/plain");
    });
    http.Post("/result", [this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard guard(lock_);
      results_.push_back(request.body);
    });
    http.Post("/call", [this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard guard(lock_);
      calls_.push_back(request.body);
    });
    http.Post("/pwned", [this](const httplib::Request&, httplib::Response&) {
      std::lock_guard guard(lock_);
      pwned_ = true;
    });
    server_.Start();
    client_.WriteDeployment(server_.Origin());
  }
  void TearDown() override { client_.Kill(); }

  // Runs script in the page and returns its result as text.
  std::string Page(const std::string& script) {
    size_t before;
    {
      std::lock_guard guard(lock_);
      before = results_.size();
      scripts_.push_back(script);
    }
    if (!WaitFor([&] {
          std::lock_guard guard(lock_);
          return results_.size() > before;
        }))
      return "no answer";
    std::lock_guard guard(lock_);
    return results_[before];
  }
  std::vector<std::string> Calls() {
    std::lock_guard guard(lock_);
    return calls_;
  }
  bool WaitForCalls(size_t count) {
    return WaitFor([&] { return Calls().size() >= count; });
  }
  std::string Lab(const std::string& words) {
    return CommandOutput("VORNA_DEVICE_LAB='" + client_.DeviceLab() + "' '" + client_.ProgramDir() +
                         "vorna-lab' " + words + " 2>&1");
  }
  bool BoxListens() {
    return WaitFor(
        [&] { return Lab("callerid status").find("callbacks: 0") != std::string::npos; });
  }
  bool MessageBoxShown() {
    return WaitFor([] {
      for (const XWindow& window : FindWindows())
        if (window.title == "提示") return true;
      return false;
    });
  }
  int CloseClient() {
    for (const XWindow& window : FindWindows())
      if (window.title != "提示") RequestClose(window.id);
    return client_.WaitForExit();
  }

  TestServer server_;
  ClientHarness client_;
  std::mutex lock_;
  std::deque<std::string> scripts_;
  std::vector<std::string> results_;
  std::vector<std::string> calls_;
  bool pwned_ = false;
};

TEST_F(TelephonyClientTest, LandlineCallsFromTheLabBox) {
  client_.Start();
  // No box yet: the user is told.
  ASSERT_EQ(Page("app.startLandlineCapture()"), "undefined");
  EXPECT_TRUE(MessageBoxShown());

  Lab("callerid plug");
  ASSERT_EQ(Page("app.startLandlineCapture()"), "undefined");
  ASSERT_TRUE(BoxListens());
  for (const char* raw : {"'0139-1234-5678'", "'+86 139 1234 5678'", "010-88886666"})
    Lab(std::string("callerid ring ") + raw);
  ASSERT_TRUE(WaitForCalls(3));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"13912345678", "13912345678", "01088886666"}));

  // Closed: a ring is not heard, and not kept for the next start.
  Page("app.closeLandlineCapture()");
  EXPECT_NE(Lab("callerid ring 111").find("no program listens"), std::string::npos);
  Page("app.startLandlineCapture()");
  ASSERT_TRUE(BoxListens());
  Lab("callerid ring 222");
  ASSERT_TRUE(WaitForCalls(4));
  EXPECT_EQ(Calls().back(), "222");

  // Unplugged and plugged back: calls come back with nothing done by the page.
  Lab("callerid unplug");
  ASSERT_TRUE(
      WaitFor([&] { return Lab("callerid status").find("open by: nobody") != std::string::npos; }));
  Lab("callerid plug");
  ASSERT_TRUE(BoxListens());
  Lab("callerid ring 0571-88886666");
  ASSERT_TRUE(WaitForCalls(5));
  EXPECT_EQ(Calls().back(), "057188886666");
  EXPECT_EQ(Calls().size(), 5u);
  EXPECT_EQ(CloseClient(), 0);

  // Closed at exit: the box let go and its callbacks taken off, not merely
  // left to a process that is gone.
  setenv("VORNA_DEVICE_LAB", client_.DeviceLab().c_str(), 1);
  const lab::CallerIdBox box = lab::ReadCallerIdBox();
  unsetenv("VORNA_DEVICE_LAB");
  EXPECT_EQ(box.holder, "");
  EXPECT_TRUE(box.callbackChannels.empty());
}

TEST_F(TelephonyClientTest, MobileCallsOverUdp) {
  const std::string port = " --port " + std::to_string(client_.MobilePort());
  PortHolder holder("tillmate", client_.MobilePort(), {});
  ASSERT_TRUE(holder.Holding());
  client_.Start();
  // Another program has the port: the user is told which.
  ASSERT_EQ(Page("app.startListenPNThread()"), "true");
  EXPECT_TRUE(MessageBoxShown());
  EXPECT_EQ(Lab("mobile listeners" + port), "tillmate\n");
  holder.Release();

  ASSERT_EQ(Page("app.startListenPNThread()"), "true");
  ASSERT_TRUE(WaitFor([&] { return UdpPortBound(client_.MobilePort()); }));
  Lab("mobile call 13912345678" + port);
  ASSERT_TRUE(WaitForCalls(1));
  EXPECT_EQ(Lab("mobile listeners" + port), "vorna-client\n");

  // Muted, then unmuted: the muted call never reaches the page.
  Page("app.closeListenPNThread()");
  Lab("mobile call 000" + port);
  Page("app.startListenPNThread()");
  Lab("mobile call +86111" + port);
  ASSERT_TRUE(WaitForCalls(2));

  // A number is text in the page, never script.
  const std::string tricky = "1\"2\\3\");pwned();//";
  Lab("mobile call '" + tricky + "'" + port);
  ASSERT_TRUE(WaitForCalls(3));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"13912345678", "111", tricky}));
  EXPECT_FALSE(pwned_);
  EXPECT_EQ(CloseClient(), 0);
}

}  // namespace
}  // namespace vorna::test
