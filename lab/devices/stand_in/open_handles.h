#pragma once
// The handles this process has open in one stand-in library (each library
// links its own table). A handle names a reader by its attach number, so a
// reader that was removed, even if added again under the same name, leaves
// the handle dead. The table is plain atomics, set up before any code runs
// and never torn down: a reader closed during exit still finds it.
#include <cstdint>

namespace vorna::lab {

// A new handle (positive) for the reader, or -1 when too many are open.
int32_t OpenHandle(uint32_t attach);
// The attach number `handle` was opened for; 0 for a bad or closed handle.
uint32_t AttachOf(int32_t handle);
// False when the handle was not open.
bool CloseHandle(int32_t handle);

// At most this many handles are open at once; an open handle has a slot of
// its own below it, for state a library keeps beside the handle.
inline constexpr int kHandleSlots = 64;
// -1 for a bad or closed handle.
int SlotOf(int32_t handle);

}  // namespace vorna::lab
