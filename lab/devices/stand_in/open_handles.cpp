/*
 * Keeps a fixed table of 64 atomic slots, each zero when free or holding the handle in its high 32
 * bits and the attach number in its low 32. A handle's low 6 bits pick its slot and the bits above
 * carry a 24-bit serial, so a slot reused by a later open gets a different handle and an old
 * handle no longer matches it. Each operation is a single load or compare-exchange on one slot,
 * without a lock.
 */
#include "lab/devices/stand_in/open_handles.h"

#include <atomic>

namespace vorna::lab {
namespace {

// A handle is (serial << 6) | slot; the slot holds (handle << 32) | attach.
constexpr int kSlotBits = 6;
constexpr uint32_t kSlots = 1u << kSlotBits;
static_assert(kSlots == kHandleSlots);
constexpr uint32_t kSerialMask = (1u << 24) - 1;

std::atomic<uint64_t> g_slots[kSlots];
std::atomic<uint32_t> g_serial{0};

uint64_t Entry(int32_t handle, uint32_t attach) {
  return static_cast<uint64_t>(static_cast<uint32_t>(handle)) << 32 | attach;
}

}  // namespace

int32_t OpenHandle(uint32_t attach) {
  if (attach == 0) return -1;
  // The serial wraps at 2^24 and skips 0; with 6 slot bits a handle takes 30 bits, so it stays
  // positive.
  uint32_t serial = (g_serial.fetch_add(1) + 1) & kSerialMask;
  if (serial == 0) serial = 1;
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    const int32_t handle = static_cast<int32_t>(serial << kSlotBits | slot);
    uint64_t free = 0;
    // Claims the slot only while it holds 0; a busy slot fails the exchange and the next is tried.
    if (g_slots[slot].compare_exchange_strong(free, Entry(handle, attach))) return handle;
  }
  return -1;
}

uint32_t AttachOf(int32_t handle) {
  if (handle <= 0) return 0;
  const uint64_t entry = g_slots[static_cast<uint32_t>(handle) & (kSlots - 1)].load();
  return entry >> 32 == static_cast<uint32_t>(handle) ? static_cast<uint32_t>(entry) : 0;
}

int SlotOf(int32_t handle) {
  return AttachOf(handle) == 0 ? -1
                               : static_cast<int>(static_cast<uint32_t>(handle) & (kSlots - 1));
}

bool CloseHandle(int32_t handle) {
  if (handle <= 0) return false;
  uint64_t entry = g_slots[static_cast<uint32_t>(handle) & (kSlots - 1)].load();
  if (entry >> 32 != static_cast<uint32_t>(handle)) return false;
  return g_slots[static_cast<uint32_t>(handle) & (kSlots - 1)].compare_exchange_strong(entry, 0);
}

}  // namespace vorna::lab
