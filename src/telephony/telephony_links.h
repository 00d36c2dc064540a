#pragma once
// How the telephony capture reaches the user, the main window and the log.
// The process's links go to message boxes, the channel and the software log;
// tests put recorders here.
#include <cstdint>
#include <functional>
#include <string>

namespace vorna {

struct TelephonyLinks {
  // A message box with an OK button; never waits for the user.
  std::function<void(const std::string& utf8Text, const std::string& utf8Caption)> showMessage;
  // To the main window, found afresh each time: a post returns once the
  // message is queued, a send once it has been handled.
  std::function<void(uint32_t message, uint64_t wParam, int64_t lParam)> post;
  std::function<void(uint32_t message, uint64_t wParam, int64_t lParam)> send;
  std::function<void(const std::u16string& text)> log;
};

}  // namespace vorna
