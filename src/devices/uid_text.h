#pragma once
// A card's or tag's UID as the page sees it: two lowercase hex digits per
// byte, in the order given. The lab names its cards and tags the same way.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorna {

template <class String>
String LowerHexText(const uint8_t* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  String text;
  text.reserve(2 * count);
  for (size_t i = 0; i < count; ++i) {
    text.push_back(static_cast<typename String::value_type>(kDigits[bytes[i] >> 4]));
    text.push_back(static_cast<typename String::value_type>(kDigits[bytes[i] & 0x0f]));
  }
  return text;
}

inline std::u16string UidText(const uint8_t* bytes, size_t count) {
  return LowerHexText<std::u16string>(bytes, count);
}

}  // namespace vorna
