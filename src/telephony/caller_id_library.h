#pragma once
// The caller-ID box's library, loaded from the program directory on first use.
// Its operations are bound through one table (ordinal, exported name, type),
// so any library that offers them under those names can take its place.
#include <cstdint>
#include <string>

namespace vorna {

// Called by the library on a thread of its own for each event of a channel:
// channel, unused, event, value1, value2, value3, data (600 bytes), extra (32 bytes).
using CallerIdCallback = int32_t (*)(int32_t channel, int32_t unused, int32_t event, int32_t value1,
                                     int32_t value2, int32_t value3, const char* data,
                                     const char* extra);

// What the capture uses of the library; the ordinals name the operations.
struct CallerIdOps {
  // 18: (0, 0, 0) opens the box; > 0 opened, -198 the library itself failed.
  int32_t (*open)(int32_t, int32_t, int32_t) = nullptr;
  // 19: (0, 0) closes the box.
  void (*close)(int32_t, int32_t) = nullptr;
  // 37: item 7 of channel 0 is the channel count, item 4 a channel's features.
  int32_t (*channelInfo)(int32_t channel, int32_t item) = nullptr;
  // 34: action 0x20 registers the channel's callback, 0x22 removes it.
  int32_t (*eventCallback)(int32_t channel, int32_t action, int32_t, CallerIdCallback, intptr_t,
                           intptr_t) = nullptr;
  // 22: sets a channel parameter.
  int32_t (*setParam)(int32_t channel, int32_t parameter, int32_t value) = nullptr;
  // 200: the last error code.
  int32_t (*lastError)() = nullptr;
};

inline constexpr int32_t kCallerIdLibraryFailed = -198;
inline constexpr int32_t kChannelCountItem = 7;
inline constexpr int32_t kChannelFeaturesItem = 4;
inline constexpr int32_t kCallerDisplayFeature = 2;
inline constexpr int32_t kRegisterCallback = 0x20;
inline constexpr int32_t kRemoveCallback = 0x22;

inline constexpr const char* kCallerIdLibraryFile = "libqnviccub.so";

// Loads `path` (never through the library search path) and binds every
// operation. False, with dlerror's reason in `error`, when the library or
// one of its operations is missing; the library is then unloaded again.
bool BindCallerIdLibrary(const std::string& path, CallerIdOps* ops, std::string* error);

// The process's library from the program directory, bound once and kept
// loaded; null (with the reason) until a call succeeds, so each open tries
// again.
const CallerIdOps* ProcessCallerIdLibrary(std::string* error);

}  // namespace vorna
