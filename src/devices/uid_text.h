#pragma once
// A card's or tag's UID as the page sees it: two lowercase hex digits per
// byte, in the order given.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorna {

inline std::u16string UidText(const uint8_t* bytes, size_t count) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string text;
  text.reserve(2 * count);
  for (size_t i = 0; i < count; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return text;
}

}  // namespace vorna
