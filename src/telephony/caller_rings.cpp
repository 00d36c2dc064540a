/*
 * Keeps the eight most recent caller numbers per ring, each new one overwriting the slot written
 * eight stores earlier, so that a posted slot index can be read back later.
 */
#include "telephony/caller_rings.h"

#include "platform/never_destroyed.h"

namespace vorna {

size_t CallerRing::Store(const std::string& number) {
  std::string text = number.substr(0, number.find('\0'));
  // A 36-byte slot keeps at most 35 characters, leaving room for the terminator that the slot size
  // assumes.
  if (text.size() > slotBytes_ - 1) text.resize(slotBytes_ - 1);
  std::lock_guard<std::mutex> guard(lock_);
  size_t slot = next_;
  slots_[slot] = std::move(text);
  next_ = (next_ + 1) % kSlots;
  return slot;
}

std::string CallerRing::Read(size_t slot) const {
  if (slot >= kSlots) return {};
  std::lock_guard<std::mutex> guard(lock_);
  return slots_[slot];
}

// Never destroyed: a call may still arrive while the process exits.
CallerRing& LandlineCallerRing() {
  static NeverDestroyed<CallerRing> ring(36);
  return ring.get();
}

CallerRing& MobileCallerRing() {
  static NeverDestroyed<CallerRing> ring(64);
  return ring.get();
}

}  // namespace vorna
