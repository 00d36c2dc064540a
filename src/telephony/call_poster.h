#pragma once
// Hands caller-ring slots to a thread of its own that posts them to the main
// window. The caller-ID library's thread must never wait for the main window:
// the main window may at that moment be inside the library, waiting for that
// very thread.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vorna {

class CallPoster {
 public:
  explicit CallPoster(std::function<void(size_t slot)> post);
  ~CallPoster();  // ends the thread after the slots already handed over
  CallPoster(const CallPoster&) = delete;
  CallPoster& operator=(const CallPoster&) = delete;

  // Returns at once; the thread starts with the first slot.
  void Post(size_t slot);

 private:
  void Run();

  const std::function<void(size_t)> post_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<size_t> slots_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vorna
