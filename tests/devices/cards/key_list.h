#pragma once
// The list of sector keys a shop's IT hands to vorna-cardkeys import: those
// of a reader provisioned for one card key, record 0 first.
#include <string>

#include "config/text_encoding.h"
#include "devices/cards/card_keys.h"

namespace vorna::test {

inline std::string SectorKeyList(const std::string& cardKey, int count = kKeyStoreRecords) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "# the shop's card keys\n\n";
  for (int r = 0; r < count; ++r) {
    for (uint8_t byte : SectorKeyFor(CardKeyFromText(Utf8ToUtf16(cardKey)), r))
      text += std::string{kDigits[byte >> 4], kDigits[byte & 0x0f]};
    text += r == 3 ? "   # record 3\n" : "\n";
  }
  return text;
}

}  // namespace vorna::test
