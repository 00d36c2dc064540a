#pragma once
// A page for the real client that evaluates the expressions a test hands it
// and sends back each result as JSON: the test drives `app` step by step.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "test_server.h"

namespace vorna::test {

class EvalPage {
 public:
  EvalPage() {
    auto& http = server_.Http();
    http.Get("/master/login", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(kPage, "text/html; charset=utf-8");
    });
    // Waits a while for the next expression, so the page asks again at once.
    http.Get("/next", [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock<std::mutex> guard(lock_);
      changed_.wait_for(guard, std::chrono::seconds(5),
                        [this] { return closing_ || !expressions_.empty(); });
      std::string expression;
      if (!closing_ && !expressions_.empty()) {
        expression = expressions_.front();
        expressions_.pop_front();
      }
      response.set_content(expression, "text/plain");
    });
    http.Post("/result", [this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard<std::mutex> guard(lock_);
      results_.push_back(request.body);
      changed_.notify_all();
    });
    server_.Start();
  }
  ~EvalPage() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      closing_ = true;
      changed_.notify_all();
    }
    server_.Stop();
  }

  std::string Origin() const { return server_.Origin(); }

  // The expression's value as JSON ("exception: ..." when it threw); nothing
  // when the page did not answer in time.
  std::optional<std::string> Eval(const std::string& expression, double seconds = 30) {
    std::unique_lock<std::mutex> guard(lock_);
    results_.clear();
    expressions_.push_back(expression);
    changed_.notify_all();
    if (!changed_.wait_for(guard, std::chrono::duration<double>(seconds),
                           [this] { return !results_.empty(); }))
      return std::nullopt;
    std::string result = results_.front();
    results_.pop_front();
    return result;
  }

 private:
  static constexpr const char* kPage =
      "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body><script>"
      "async function serve() {"
      "  for (;;) {"
      "    let expression = '';"
      "    try { expression = await (await fetch('/next')).text(); }"
      "    catch (e) { await new Promise(r => setTimeout(r, 100)); continue; }"
      "    if (!expression) continue;"
      "    let result;"
      "    try { result = JSON.stringify(eval(expression)); } catch (e) { result = 'exception: ' + "
      "e; }"
      "    await fetch('/result', {method: 'POST', body: String(result)});"
      "  }"
      "}"
      "serve();"
      "</script></body></html>";

  TestServer server_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::string> expressions_, results_;
  bool closing_ = false;
};

}  // namespace vorna::test
