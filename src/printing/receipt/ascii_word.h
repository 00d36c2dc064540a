#pragma once
// Tag names and style words are short ASCII words matched without regard to
// case. Folded into one integer, a word is matched against all of them with
// a single switch instead of a comparison per candidate.
#include <cstdint>
#include <string_view>

namespace vorna {

inline constexpr uint64_t kNoAsciiWord = 0;

// Seven bits per character after a leading 1 (so "td" and "\0td" differ);
// kNoAsciiWord for a word longer than nine or with a character past ASCII.
constexpr uint64_t AsciiWordKey(std::u16string_view word) {
  if (word.size() > 9) return kNoAsciiWord;
  uint64_t key = 1;
  uint32_t seen = 0;
  for (const char16_t unit : word) {
    uint32_t c = unit;
    seen |= c;
    c |= static_cast<uint32_t>(c - u'A' < 26u) << 5;  // A-Z to a-z, nothing else
    key = key << 7 | c;
  }
  return seen < 0x80 ? key : kNoAsciiWord;
}

}  // namespace vorna
