#pragma once
// One block of a receipt template and the hooks the rendering steps share.
// Elements are views: their texts stay in the template (or, for a prepared
// image, in text the render keeps), so parsing copies nothing.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorna {

struct ReceiptElement {
  std::u16string_view tag;         // as written, or a name below; rewritten by row grouping
  std::u16string_view attributes;  // words after the tag (all words when there is no tag)
  std::u16string_view content;     // exactly what stood between '>' and the closing marker
};

// The tag names the parser and the renderer know, compared without regard to
// case. Row grouping and the image step write the names below.
enum class TagKind : uint8_t {
  kOther,      // prints nothing ("invalidLabel" and whatever else)
  kText,       // "text"
  kBreak,      // "br"
  kDividing,   // "dividing"
  kJoint,      // "joint"
  kImage,      // "img"
  kCell,       // "td"
  kFirstCell,  // "tdfirst"
  kLastCell,   // "tdend"
  kRowMark,    // "tr" and "/tr": print nothing, but end a row
};
TagKind KindOfTag(std::u16string_view tag);

inline constexpr std::u16string_view kTextTag = u"text";
inline constexpr std::u16string_view kFirstCellTag = u"tdfirst";
inline constexpr std::u16string_view kLastCellTag = u"tdend";
inline constexpr std::u16string_view kDroppedTag = u"invalidLabel";

// Receives each log text of a job, already in its final form ("  " + message).
using ReceiptLog = std::function<void(const std::u16string& text)>;

// Text with leading and trailing U+0020 removed (tabs and line breaks stay).
std::u16string_view TrimSpaces(std::u16string_view text);

}  // namespace vorna
