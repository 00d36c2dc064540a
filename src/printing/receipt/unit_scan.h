#pragma once
// Finding one UTF-16 unit in a template, eight units per step: the parser's
// searches for '<', '>' and quotes are most of its work. GCC and clang give
// these vector types on every target, as machine vectors where there are
// some and as plain code where there are none.
#include <bit>
#include <cstdint>
#include <cstring>

namespace vorna {

// The first `unit` in [at, end), or `end`.
inline const char16_t* FindUnit(const char16_t* at, const char16_t* end, char16_t unit) {
  using Units = uint16_t __attribute__((vector_size(16)));
  const Units wanted = Units{} + static_cast<uint16_t>(unit);
  for (; end - at >= 8; at += 8) {
    Units units;
    std::memcpy(&units, at, sizeof units);
    const auto same = units == wanted;  // all ones in each matching lane
    uint64_t halves[2];
    std::memcpy(halves, &same, sizeof halves);
    if ((halves[0] | halves[1]) == 0) continue;
    // Lanes lie in memory order; which end of a half comes first depends on
    // the byte order.
    const int half = halves[0] != 0 ? 0 : 1;
    const int lane = std::endian::native == std::endian::little
                         ? std::countr_zero(halves[half]) / 16
                         : std::countl_zero(halves[half]) / 16;
    return at + half * 4 + lane;
  }
  while (at != end && *at != unit) ++at;
  return at;
}

}  // namespace vorna
