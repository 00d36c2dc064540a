#include "printing/receipt/template_parser.h"

#include <cstring>
#include <iterator>
#include <optional>

#include "printing/receipt/unit_scan.h"

namespace vorna {
namespace {

constexpr char16_t kOpenMarker[] = u"<!--table";
constexpr char16_t kCloseMarker[] = u"</table-->";
constexpr size_t kOpenMarkerUnits = std::size(kOpenMarker) - 1;
constexpr size_t kCloseMarkerUnits = std::size(kCloseMarker) - 1;

// The tags a template may write; "text", "tdfirst" and "tdend" are not among
// them (a block starting with one of those words is a text element).
bool IsTemplateTag(std::u16string_view word) {
  switch (KindOfTag(word)) {
    case TagKind::kImage:
    case TagKind::kJoint:
    case TagKind::kDividing:
    case TagKind::kCell:
    case TagKind::kBreak:
    case TagKind::kRowMark:
      return true;
    default:
      return false;
  }
}

// The first `marker` at or after `at`, or `end`.
template <size_t N>
const char16_t* FindMarker(const char16_t* at, const char16_t* end, const char16_t (&marker)[N]) {
  constexpr size_t kUnits = N - 1;  // without the terminating zero
  for (;; ++at) {
    at = FindUnit(at, end, marker[0]);
    if (static_cast<size_t>(end - at) < kUnits) return end;
    if (std::memcmp(at, marker, kUnits * sizeof(char16_t)) == 0) return at;
  }
}

// The quoted attribute set of an opening: the first double quote, else the
// first single quote; then the next double quote after it, else the next
// single quote. The two need not be of the same kind.
std::optional<std::u16string_view> QuotedSet(const char16_t* begin, const char16_t* end) {
  const char16_t* first = FindUnit(begin, end, u'"');
  if (first == end) first = FindUnit(begin, end, u'\'');
  if (first == end) return std::nullopt;
  const char16_t* second = FindUnit(first + 1, end, u'"');
  if (second == end) second = FindUnit(first + 1, end, u'\'');
  if (second == end) return std::nullopt;
  return std::u16string_view(first + 1, static_cast<size_t>(second - first - 1));
}

void SplitTagAndAttributes(std::u16string_view set, ReceiptElement& element) {
  const size_t space = set.find(u' ');
  const std::u16string_view first = set.substr(0, space);
  if (IsTemplateTag(first)) {
    element.tag = first;
    if (space != std::u16string_view::npos) element.attributes = set.substr(space + 1);
  } else {
    element.tag = kTextTag;
    element.attributes = set;
  }
}

}  // namespace

bool ParseTemplate(std::u16string_view text, std::vector<ReceiptElement>& elements,
                   const ReceiptLog& log) {
  const char16_t* const end = text.data() + text.size();
  const char16_t* open = FindMarker(text.data(), end, kOpenMarker);
  while (open != end) {
    // A '>' inside the quoted set ends the opening text early; that is the
    // language's rule, not an accident to repair.
    const char16_t* close = FindUnit(open + kOpenMarkerUnits, end, u'>');
    if (close == end) {
      log(u"  模板书写出错（解析闭合标签的前标签时出错）");
      return false;
    }
    // The marker itself holds no quote.
    const std::optional<std::u16string_view> set = QuotedSet(open + kOpenMarkerUnits, close);
    if (!set) {
      log(u"  模板书写出错（标签属性集没用引号包含）");
      return false;
    }
    ReceiptElement element;
    SplitTagAndAttributes(TrimSpaces(*set), element);

    const char16_t* closing = FindMarker(close + 1, end, kCloseMarker);
    if (closing == end) {
      log(u"  缺少</table-->");
      return false;
    }
    element.content = std::u16string_view(close + 1, static_cast<size_t>(closing - close - 1));
    elements.push_back(element);
    open = FindMarker(closing + kCloseMarkerUnits, end, kOpenMarker);
  }
  return true;
}

void GroupRows(std::vector<ReceiptElement>& elements) {
  size_t run = 0;
  bool cell = !elements.empty() && KindOfTag(elements[0].tag) == TagKind::kCell;
  for (size_t i = 0; i < elements.size(); ++i) {
    const bool nextIsCell =
        i + 1 < elements.size() && KindOfTag(elements[i + 1].tag) == TagKind::kCell;
    if (cell) {
      if (run > 0) {
        ++run;
      } else if (nextIsCell) {
        elements[i].tag = kFirstCellTag;
        run = 1;
      } else {
        elements[i].tag = kTextTag;
      }
    } else if (run >= 2) {
      elements[i - 1].tag = kLastCellTag;
      run = 0;
    }
    cell = nextIsCell;
  }
  if (run >= 2) elements.back().tag = kLastCellTag;
}

}  // namespace vorna
