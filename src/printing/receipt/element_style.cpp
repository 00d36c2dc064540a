#include "printing/receipt/element_style.h"

#include <limits>

#include "printing/receipt/ascii_word.h"

namespace vorna {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Leading decimal digits from `from` on; saturates instead of overflowing so a
// silly width cannot turn into undefined arithmetic later.
int64_t LeadingNumber(std::u16string_view word, size_t from) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (size_t i = from; i < word.size() && IsDigit(word[i]); ++i) {
    value = value * 10 + (word[i] - u'0');
    if (value > kMax) return kMax;
  }
  return value;
}

void ApplyWord(std::u16string_view word, ElementStyle& style) {
  switch (AsciiWordKey(word)) {
    case AsciiWordKey(u"left"):
      style.alignment = '0';
      return;
    case AsciiWordKey(u"middle"):
      style.alignment = '1';
      return;
    case AsciiWordKey(u"right"):
      style.alignment = '2';
      return;
    case AsciiWordKey(u"bold"):
      style.bold = 0x08;
      return;
    case AsciiWordKey(u"underline"):
      style.underline = 0x80;
      return;
    // Each size word sets both size bytes: they replace, never combine.
    case AsciiWordKey(u"dw"):
      style.printSize = 0x20;
      style.chineseSize = 0x04;
      return;
    case AsciiWordKey(u"dh"):
      style.printSize = 0x10;
      style.chineseSize = 0x08;
      return;
    case AsciiWordKey(u"dwh"):
      style.printSize = 0x30;
      style.chineseSize = 0x0C;
      return;
  }
  if (word.size() >= 2 && (word[0] == u'w' || word[0] == u'W') && IsDigit(word[1]))
    style.widthPercent = LeadingNumber(word, 1);
}

}  // namespace

void ApplyAttributes(std::u16string_view attributes, ElementStyle& style) {
  // Words are what single spaces separate; the spaces around them count for
  // nothing, so every run of non-spaces is a word.
  const char16_t* at = attributes.data();
  const char16_t* const end = at + attributes.size();
  while (at != end) {
    while (at != end && *at == u' ') ++at;
    const char16_t* word = at;
    while (at != end && *at != u' ') ++at;
    if (at != word) ApplyWord(std::u16string_view(word, static_cast<size_t>(at - word)), style);
  }
}

}  // namespace vorna
