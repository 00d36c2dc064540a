/*
 * Records what the telephony capture hands to its links, so tests can check it afterwards. Links()
 * builds a TelephonyLinks whose four callbacks each append to their own vector under one shared
 * mutex. Each getter returns a copy taken under that same mutex, so a test can poll while the
 * capture thread keeps writing. A send is recorded first and only then handed to onSend, outside
 * the lock.
 */
#pragma once
// Links for the telephony capture in tests: message boxes, posts, sends and
// log lines are recorded; a send is handed to `onSend` as the main window
// would handle it.
#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "client_harness.h"  // WaitFor
#include "telephony/telephony_links.h"

namespace vorna::test {

struct Message {
  std::string text;
  std::string caption;
  bool operator==(const Message&) const = default;
};

class TelephonyRecorder {
 public:
  using WindowMessage = std::array<int64_t, 3>;  // message, wParam, lParam

  // Read without the lock on every send, so set it before anything can send; when empty, sends are
  // only recorded.
  std::function<void(uint64_t wParam)> onSend;

  // Every callback captures this, so the recorder must outlive the links it hands out and whatever
  // holds them.
  TelephonyLinks Links() {
    TelephonyLinks links;
    links.showMessage = [this](const std::string& text, const std::string& caption) {
      std::lock_guard guard(lock_);
      messages_.push_back({text, caption});
    };
    links.post = [this](uint32_t message, uint64_t wParam, int64_t lParam) {
      std::lock_guard guard(lock_);
      posts_.push_back({message, static_cast<int64_t>(wParam), lParam});
    };
    links.send = [this](uint32_t message, uint64_t wParam, int64_t lParam) {
      {
        std::lock_guard guard(lock_);
        sends_.push_back({message, static_cast<int64_t>(wParam), lParam});
      }
      // Runs after the lock is released, so a handler can read Sends() or call back into the links
      // without taking the non-recursive mutex twice.
      if (onSend) onSend(wParam);
    };
    links.log = [this](const std::u16string& text) {
      std::lock_guard guard(lock_);
      logs_.push_back(text);
    };
    return links;
  }

  std::vector<Message> Messages() {
    std::lock_guard guard(lock_);
    return messages_;
  }
  std::vector<WindowMessage> Posts() {
    std::lock_guard guard(lock_);
    return posts_;
  }
  std::vector<WindowMessage> Sends() {
    std::lock_guard guard(lock_);
    return sends_;
  }
  std::vector<std::u16string> Logs() {
    std::lock_guard guard(lock_);
    return logs_;
  }
  // Whole-line exact match; false when nothing has been logged.
  bool Logged(const std::u16string& text) {
    std::lock_guard guard(lock_);
    for (const std::u16string& line : logs_)
      if (line == text) return true;
    return false;
  }

 private:
  std::mutex lock_;
  std::vector<Message> messages_;
  std::vector<WindowMessage> posts_;
  std::vector<WindowMessage> sends_;
  std::vector<std::u16string> logs_;
};

}  // namespace vorna::test
