// Which frames get app in the real client. The service runs under names of
// its own (mapped to loopback for the client alone); every page and frame
// reports `typeof app` to the server it came from.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "client_harness.h"
#include "program_dir_test.h"
#include "test_server.h"

namespace vorna::test {
namespace {

class AppOriginsClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    if (!client_.MapHostsToLoopback({"shop.vorna.test", "sub.vorna.test", "other.test"}))
      GTEST_SKIP() << "needs root for a mount namespace with its own /etc/hosts";
    for (TestServer* server : {&service_, &elsewhere_}) {
      server->Http().Get("/report", [this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard<std::mutex> guard(lock_);
        reports_[req.get_param_value("who")] = req.get_param_value("app");
      });
      server->Http().Get("/page", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("<script>fetch('/report?who=" + req.get_param_value("who") +
                            "&app=' + typeof app);" + req.get_param_value("then") + "</script>",
                        "text/html");
      });
      server->Http().Get("/vendor/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<script>fetch('/report?who=vendor&app=' + typeof app);</script>",
                        "text/html");
      });
    }
    service_.Http().Get("/ready", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> guard(lock_);
      res.set_content(reports_.size() >= 8 ? "yes" : "no", "text/plain");
    });
    service_.Start();
    elsewhere_.Start();
    // Frames of the service's site, of the vendor, of another port and of
    // another site; frames that inherit the page's origin; then the whole
    // window goes to another origin, and from there back to the service.
    // @A@ is the service's port, @B@ the other server's.
    std::string page = R"(<html><body><script>
      function report(who, what) { fetch('/report?who=' + who + '&app=' + what); }
      report('main', typeof app);</script>
      <iframe src='http://sub.vorna.test:@A@/page?who=sub'></iframe>
      <iframe src='http://127.0.0.1:@A@/vendor/page'></iframe>
      <iframe src='http://127.0.0.1:@B@/page?who=otherport'></iframe>
      <iframe src='http://other.test:@A@/page?who=othersite'></iframe>
      <iframe srcdoc="<script>parent.report('srcdoc', typeof app)</script>"></iframe>
      <iframe sandbox='allow-scripts' src='/page?who=sandboxed'></iframe>
      <script>
      var f = document.createElement('iframe');
      document.body.appendChild(f);
      report('scripted', typeof f.contentWindow.app);
      var back = "location.href='http://shop.vorna.test:@A@/page?who=back'";
      (function go() {
        fetch('/ready').then(r => r.text()).then(t => t !== 'yes' ? setTimeout(go, 50) :
          location.href = 'http://127.0.0.1:@B@/page?who=navigated&then=' +
                          encodeURIComponent(back));
      })();
      </script></body></html>)";
    for (auto [mark, port] : {std::pair{"@A@", service_.Port()}, {"@B@", elsewhere_.Port()}})
      for (size_t at; (at = page.find(mark)) != std::string::npos;)
        page.replace(at, 3, std::to_string(port));
    service_.Http().Get("/master/login", [page](const httplib::Request&, httplib::Response& res) {
      res.set_content(page, "text/html");
    });
    const std::string a = std::to_string(service_.Port());
    deployment_ = "[deployment]\nServiceOrigin=http://shop.vorna.test:" + a +
                  "\nVendorSite=http://127.0.0.1:" + a + "/vendor\n";
  }

  // Runs the client with `appOrigins` (none: the key is absent) until every
  // page and frame has reported.
  std::map<std::string, std::string> Run(const std::string& appOrigins) {
    WriteFileBytes(client_.ProgramDir() + "deployment.ini", deployment_ + appOrigins);
    {
      std::lock_guard<std::mutex> guard(lock_);
      reports_.clear();
    }
    client_.Start();
    EXPECT_TRUE(WaitFor([this] {
      std::lock_guard<std::mutex> guard(lock_);
      return reports_.size() == 10;
    }));
    client_.Kill();
    std::lock_guard<std::mutex> guard(lock_);
    return reports_;
  }

  TestServer service_;
  TestServer elsewhere_;
  ClientHarness client_;
  std::string deployment_;
  std::mutex lock_;
  std::map<std::string, std::string> reports_;
};

TEST_F(AppOriginsClientTest, OnlyTheMerchantsFramesGetApp) {
  // A value that cannot be read falls back to the default, with a log line.
  EXPECT_EQ(Run("AppOrigins=shop.vorna.test\n"),
            (std::map<std::string, std::string>{{"main", "object"},
                                                {"sub", "object"},
                                                {"vendor", "object"},
                                                {"srcdoc", "object"},
                                                {"scripted", "object"},
                                                {"otherport", "undefined"},
                                                {"othersite", "undefined"},
                                                {"sandboxed", "undefined"},
                                                {"navigated", "undefined"},
                                                {"back", "object"}}));
  EXPECT_NE(ReadLogText(client_.ProgramDir() + "log/", "软件日志").find("AppOrigins"),
            std::string::npos);

  // The unsafe setting: every frame, whatever its origin.
  std::map<std::string, std::string> everyone = Run("AppOrigins=*\n");
  EXPECT_EQ(everyone.size(), 10u);
  for (const auto& [who, app] : everyone) EXPECT_EQ(app, "object") << who;
}

}  // namespace
}  // namespace vorna::test
