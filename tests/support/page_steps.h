#pragma once
// A test page that runs the steps a test releases one at a time: the page
// defines `steps` (name -> function) and loads /page_steps.js, which asks for
// the next step (GET /step) and posts the step's results as JSON
// (POST /result?step=NAME).
#include <map>
#include <mutex>
#include <string>

#include "client_harness.h"
#include "temp_dir.h"
#include "test_server.h"

namespace vorna::test {

class PageSteps {
 public:
  // Serves the page file as the login page, with the step runner, on `server`
  // (before it starts).
  void Serve(TestServer& server, const std::string& pagePath) {
    const std::string page = ReadFileBytes(pagePath);
    const std::string runner =
        ReadFileBytes(std::string(VORNA_SOURCE_DIR) + "/tests/support/page_steps.js");
    server.Http().Get("/master/login", [page](const httplib::Request&, httplib::Response& res) {
      res.set_content(page, "text/html; charset=utf-8");
    });
    server.Http().Get("/page_steps.js", [runner](const httplib::Request&, httplib::Response& res) {
      res.set_content(runner, "text/javascript");
    });
    server.Http().Get("/step", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> guard(lock_);
      res.set_content(released_, "text/plain");
      released_.clear();
    });
    server.Http().Post("/result", [this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard<std::mutex> guard(lock_);
      results_[req.get_param_value("step")] = req.body;
    });
  }

  // Lets the page run `step` and waits for what it reports (empty when it
  // does not within a minute).
  std::string Run(const std::string& step) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      released_ = step;
    }
    std::string result;
    WaitFor(
        [&] {
          std::lock_guard<std::mutex> guard(lock_);
          result = results_[step];
          return !result.empty();
        },
        60);
    return result;
  }

 private:
  std::mutex lock_;
  std::string released_;
  std::map<std::string, std::string> results_;
};

}  // namespace vorna::test
