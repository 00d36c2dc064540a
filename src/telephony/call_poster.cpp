/*
 * Queues slot indexes under one mutex and lets a worker thread, started lazily by the first Post,
 * call the post function for each slot in order, outside the lock.
 */
#include "telephony/call_poster.h"

#include <system_error>

namespace vorna {

CallPoster::CallPoster(std::function<void(size_t slot)> post) : post_(std::move(post)) {}

CallPoster::~CallPoster() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CallPoster::Post(size_t slot) {
  std::lock_guard guard(lock_);
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return;  // the number stays in its slot; the next call tries again
    }
  }
  slots_.push_back(slot);
  wake_.notify_one();
}

void CallPoster::Run() {
  std::unique_lock guard(lock_);
  for (;;) {
    // After stopping_ is set, the loop keeps draining slots already queued and returns only once
    // the deque is empty.
    wake_.wait(guard, [this] { return stopping_ || !slots_.empty(); });
    if (slots_.empty()) return;
    size_t slot = slots_.front();
    slots_.pop_front();
    guard.unlock();
    post_(slot);
    guard.lock();
  }
}

}  // namespace vorna
