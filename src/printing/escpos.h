#pragma once
// The ESC/POS commands the client sends, named once. The renderer, the table
// rows and the cash-drawer job build their bytes from these and nothing else.
// Each command is a few bytes in a fixed array, so using one costs no more
// than writing its bytes by hand.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorna::escpos {

// A short command whose last bytes are parameters.
template <size_t N>
struct Command {
  std::array<char, N> bytes;
  constexpr operator std::string_view() const { return {bytes.data(), N}; }
};

// Two commands sent back to back, as one.
template <size_t N, size_t M>
constexpr Command<N + M> operator+(const Command<N>& first, const Command<M>& second) {
  Command<N + M> both{};
  for (size_t i = 0; i < N; ++i) both.bytes[i] = first.bytes[i];
  for (size_t i = 0; i < M; ++i) both.bytes[N + i] = second.bytes[i];
  return both;
}

inline constexpr char kEsc = 0x1B;
inline constexpr char kFs = 0x1C;

// ESC @: back to the power-on state.
inline constexpr Command<2> kInitialize{{kEsc, '@'}};
// FS &: Chinese character mode, so two-byte GBK text prints as characters.
inline constexpr Command<2> kChineseMode{{kFs, '&'}};
// ESC i: cut the paper.
inline constexpr Command<2> kCut{{kEsc, 'i'}};
// ESC 2: the default line spacing again.
inline constexpr Command<2> kDefaultLineSpacing{{kEsc, '2'}};

// ESC 3 n: line spacing of n dots (raster bands are printed with 24).
constexpr Command<3> LineSpacing(uint8_t dots) { return {{kEsc, '3', static_cast<char>(dots)}}; }
// ESC a n: alignment, '0' left, '1' middle, '2' right (ASCII digits work as 0-2).
constexpr Command<3> Align(char alignment) { return {{kEsc, 'a', alignment}}; }
// ESC ! n: print mode (bold, underline, double height and width bits).
constexpr Command<3> PrintMode(uint8_t mode) { return {{kEsc, '!', static_cast<char>(mode)}}; }
// FS ! n: print mode of Chinese characters (size and underline bits).
constexpr Command<3> ChinesePrintMode(uint8_t mode) {
  return {{kFs, '!', static_cast<char>(mode)}};
}
// ESC D n NUL: one horizontal tab stop at column n (the list ends with NUL).
constexpr Command<4> TabStop(uint8_t column) {
  return {{kEsc, 'D', static_cast<char>(column), '\0'}};
}
// HT: move to the next tab stop.
inline constexpr Command<1> kTab{{'\t'}};
// ESC * 33 nL nH: a band of `width` columns of 24 dots follows, 3 bytes each.
constexpr Command<5> RasterBand24(int width) {
  return {{kEsc, '*', 33, static_cast<char>(width & 0xFF), static_cast<char>((width >> 8) & 0xFF)}};
}
// ESC p m t1 t2: a pulse on drawer connector m, on for t1 x 2 ms, off for t2 x 2 ms.
constexpr Command<5> DrawerPulse(uint8_t connector, uint8_t onTime, uint8_t offTime) {
  return {{kEsc, 'p', static_cast<char>(connector), static_cast<char>(onTime),
           static_cast<char>(offTime)}};
}

}  // namespace vorna::escpos
