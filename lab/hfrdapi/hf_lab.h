#pragma once
// What libhfrdapi.so sees of the lab: the readers of its family are the card
// readers (readers/) and the 750D tag readers (tagreaders/), counted and
// indexed together in attach order. Every command takes the lab lock for its
// whole read-change-write and answers with a code, never an exception.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "devices/hfrdapi/hfrdapi_ordinals.h"
#include "lab/devices/cards/lab_reader.h"
#include "lab/devices/stand_in/open_handles.h"
#include "lab/devices/stand_in/stand_in.h"
#include "lab/devices/tags/lab_tag_reader.h"

namespace vorna::lab {

inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFailed = 1;    // no card or tag, wrong key, a block not open, ...
inline constexpr int32_t kNoDevice = 2;  // a bad, stale or closed handle; the reader is gone
inline constexpr int32_t kBadArgument = 3;

using HfReader = std::variant<LabReader, LabTagReader>;

// Attach order; only 750D tag readers among the tag readers.
std::vector<HfReader> LoadHfReaders();
uint32_t AttachNumber(const HfReader& reader);
std::string FormatHfReader(const HfReader& reader);
bool SaveHfReader(const HfReader& reader, LabWrite mode);

// Runs `command` on the handle's reader under the lab lock and keeps what it
// changed.
template <class Command>
int32_t WithHfReader(int32_t handle, Command command) {
  return Guarded(kFailed, [&] {
    const uint32_t attach = AttachOf(handle);
    if (attach == 0) return kNoDevice;
    DeviceLabLock lock;
    if (!lock.Held()) return kNoDevice;
    std::optional<HfReader> reader;
    for (HfReader& candidate : LoadHfReaders())
      if (AttachNumber(candidate) == attach) reader = std::move(candidate);
    if (!reader) return kNoDevice;
    const std::string before = FormatHfReader(*reader);
    const int32_t result = command(*reader);
    if (FormatHfReader(*reader) != before && !SaveHfReader(*reader, LabWrite::kWorkingState))
      return kFailed;
    return result;
  });
}

}  // namespace vorna::lab
