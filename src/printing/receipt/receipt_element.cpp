/*
 * Maps a tag word to its TagKind by comparing AsciiWordKey values in one switch, falling back to
 * kOther for any word not listed, and trims U+0020 from both ends of a view. Both return views
 * into the caller's text and copy nothing.
 */
#include "printing/receipt/receipt_element.h"

#include "printing/receipt/ascii_word.h"

namespace vorna {

TagKind KindOfTag(std::u16string_view tag) {
  switch (AsciiWordKey(tag)) {
    case AsciiWordKey(u"td"):
      return TagKind::kCell;
    case AsciiWordKey(u"br"):
      return TagKind::kBreak;
    case AsciiWordKey(u"tr"):
    // The opening and the closing row word both map to kRowMark.
    case AsciiWordKey(u"/tr"):
      return TagKind::kRowMark;
    case AsciiWordKey(u"img"):
      return TagKind::kImage;
    case AsciiWordKey(kTextTag):
      return TagKind::kText;
    case AsciiWordKey(u"joint"):
      return TagKind::kJoint;
    case AsciiWordKey(kLastCellTag):
      return TagKind::kLastCell;
    case AsciiWordKey(kFirstCellTag):
      return TagKind::kFirstCell;
    case AsciiWordKey(u"dividing"):
      return TagKind::kDividing;
    default:
      return TagKind::kOther;
  }
}

std::u16string_view TrimSpaces(std::u16string_view text) {
  size_t begin = text.find_first_not_of(u' ');
  // All spaces, or empty, gives an empty view, so find_last_not_of is never reached with nothing
  // to find.
  if (begin == std::u16string_view::npos) return {};
  size_t end = text.find_last_not_of(u' ');
  // Example: u"  ab " gives begin 2 and end 3, so substr(2, 2) is "ab".
  return text.substr(begin, end - begin + 1);
}

}  // namespace vorna
