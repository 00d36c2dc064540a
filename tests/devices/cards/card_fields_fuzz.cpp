// Fuzz entry for decoding a card field as the reader hands it over: the
// value block's length (4 bytes, little-endian) and the text blocks after
// decryption (up to 32 bytes). Whatever a foreign or damaged card holds, the
// decoder stays within the blocks and gives at most one field's text, which
// encodes back to itself.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/cards/card_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vorna::CardBlock;
  uint32_t bits = 0;
  for (size_t i = 0; i < 4 && i < size; ++i) bits |= static_cast<uint32_t>(data[i]) << (8 * i);
  const int32_t length = static_cast<int32_t>(bits);
  const int count = vorna::FieldTextBlockCount(length);
  if (count == 0) return 0;
  // Only the blocks the length asks for, as the reader reads them.
  std::vector<CardBlock> blocks(static_cast<size_t>(count));
  const size_t textBytes = size > 4 ? size - 4 : 0;
  std::memcpy(blocks.data(), data + 4, std::min(textBytes, blocks.size() * sizeof(CardBlock)));
  const std::u16string text = vorna::FieldTextFromBlocks(length, blocks.data());
  if (text.size() > vorna::kMaxFieldUnits || text.find(u'\0') != std::u16string::npos) abort();
  const std::vector<CardBlock> again = vorna::FieldTextBlocks(text);
  if (again.empty() ||
      vorna::FieldTextFromBlocks(static_cast<int32_t>(2 * text.size()), again.data()) != text)
    abort();
  return 0;
}
