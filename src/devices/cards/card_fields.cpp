/*
 * Packs a card text field into one or two 16-byte blocks as little-endian UTF-16, and reads it
 * back. A recorded byte length decides how many blocks the field spans, and text stops at the
 * first zero unit in each block.
 */
#include "devices/cards/card_fields.h"

#include <algorithm>
#include <string>

#include "config/text_encoding.h"

namespace vorna {
namespace {

constexpr int32_t kBlockBytes = 16;

std::u16string TextUpToZero(const uint8_t* bytes, int32_t length) {
  std::u16string text = Utf16FromLeBytes(bytes, static_cast<size_t>(length));
  return text.substr(0, text.find(u'\0'));
}

}  // namespace

int FieldTextBlockCount(int32_t length) {
  // Lengths 0 to 16 take one block and 17 to 32 take two; a negative or larger length gives 0,
  // which FieldTextFromBlocks turns into empty text.
  if (length < 0 || length > 2 * kBlockBytes) return 0;
  return length > kBlockBytes ? 2 : 1;
}

std::u16string FieldTextFromBlocks(int32_t length, const CardBlock* blocks) {
  const int count = FieldTextBlockCount(length);
  if (count == 0) return {};
  std::u16string text;
  if (count == 2) {
    text = TextUpToZero(blocks[0].data(), kBlockBytes);
    length -= kBlockBytes;
  }
  // With length 20, the first block is read whole and then 4 bytes of the second.
  return text + TextUpToZero(blocks[count - 1].data(), length);
}

std::vector<CardBlock> FieldTextBlocks(const std::u16string& text) {
  if (text.size() > kMaxFieldUnits) return {};
  const std::string bytes = Utf16ToLeBytes(text);
  // Blocks start zeroed, so the unused bytes end the text when it is read back.
  std::vector<CardBlock> blocks(bytes.size() > kBlockBytes ? 2 : 1, CardBlock{});
  for (size_t i = 0; i < bytes.size(); ++i)
    blocks[i / kBlockBytes][i % kBlockBytes] = static_cast<uint8_t>(bytes[i]);
  return blocks;
}

CardBlock FillerBlock(int number) {
  CardBlock block{};
  const std::string digits = std::to_string(number);
  // Copies the number's decimal digits from the start of the block, zero-padded and cut at the
  // block size: 42 gives '4', '2', then zeros.
  std::copy_n(digits.begin(), std::min(digits.size(), block.size()), block.begin());
  return block;
}

}  // namespace vorna
