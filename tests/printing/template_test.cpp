// The template language: blocks, errors, row grouping, style words and image
// sizes.
#include <gtest/gtest.h>

#include <vector>

#include "config/text_encoding.h"
#include "printing/receipt/element_style.h"
#include "printing/receipt/image_size_attribute.h"
#include "printing/receipt/template_parser.h"

namespace vorna {
namespace {

// Holds a ReceiptElement's three fields as UTF-8, so gtest can compare them with the defaulted ==
// and print them on failure.
struct ParsedElement {
  std::string tag, attributes, content;
  bool operator==(const ParsedElement&) const = default;
};

// Lets EXPECT_EQ show each element as {tag | attributes | content} when two vectors differ.
std::ostream& operator<<(std::ostream& os, const ParsedElement& e) {
  return os << "{" << e.tag << " | " << e.attributes << " | " << e.content << "}";
}

// Converts every field to UTF-8 and keeps element order, so expected values can be written as
// plain literals.
std::vector<ParsedElement> Simplify(const std::vector<ReceiptElement>& elements) {
  std::vector<ParsedElement> out;
  for (const auto& e : elements)
    out.push_back({Utf16ToUtf8(e.tag), Utf16ToUtf8(e.attributes), Utf16ToUtf8(e.content)});
  return out;
}

struct ParseCase {
  const char* name;
  const char* templateText;
  std::vector<ParsedElement> expected;
};

// Each case must parse with no log lines. A first word that is not a recognised tag leaves the tag
// as "text" and keeps the word among the attributes. For "  td  w50 right ", the tag is td and the
// attributes are " w50 right": the set's outer spaces go, but the space after the tag stays.
TEST(ParseTemplate, SplitsBlocksIntoTagAttributesAndContent) {
  const ParseCase cases[] = {
      {"no blocks at all", "<html>just a page</html>", {}},
      {"style words without a tag",
       "<!--table \"bold middle\">AB</table-->",
       {{"text", "bold middle", "AB"}}},
      {"tag and words, outer spaces trimmed, inner kept",
       "<!--table \"  td  w50 right \">x</table-->",
       {{"td", " w50 right", "x"}}},
      {"single quotes", "<!--table 'td'>1</table-->", {{"td", "", "1"}}},
      {"mixed quotes", "<!--table \"td'>1</table-->", {{"td", "", "1"}}},
      {"tag case kept as written", "<!--table \"IMG w50\">u</table-->", {{"IMG", "w50", "u"}}},
      {"renderer-only names cannot be written",
       "<!--table \"tdfirst\">a</table-->",
       {{"text", "tdfirst", "a"}}},
      {"content kept exactly, with quotes, > and line breaks",
       "<!--table \"\"> a \"b\" > c\n</table-->",
       {{"text", "", " a \"b\" > c\n"}}},
      {"text between blocks ignored, every tag recognised",
       "x<!--table \"joint\">*a</table-->y<!--table \"dividing\"></table-->"
       "<!--table \"br\"></table--><!--table \"tr\"></table--><!--table \"/tr\"></table-->",
       {{"joint", "", "*a"},
        {"dividing", "", ""},
        {"br", "", ""},
        {"tr", "", ""},
        {"/tr", "", ""}}},
  };
  // Fresh elements and logs for every case keep one case's output from leaking into the next.
  for (const auto& c : cases) {
    const std::u16string text = Utf8ToUtf16(c.templateText);  // the elements point into it
    std::vector<ReceiptElement> elements;
    std::vector<std::u16string> logs;
    EXPECT_TRUE(ParseTemplate(text, elements, [&](const std::u16string& t) { logs.push_back(t); }))
        << c.name;
    EXPECT_EQ(Simplify(elements), c.expected) << c.name;
    EXPECT_TRUE(logs.empty()) << c.name;
  }
}

// Each broken template makes ParseTemplate return false and log one line. The last case shows that
// an earlier good block does not hide a later error.
TEST(ParseTemplate, StopsAtTheFirstErrorWithItsLogText) {
  const struct {
    const char* name;
    const char* templateText;
    const char* log;
  } cases[] = {
      {"no > after the marker", "<!--table \"td\"", "  模板书写出错（解析闭合标签的前标签时出错）"},
      {"no quotes", "<!--table td>1</table-->", "  模板书写出错（标签属性集没用引号包含）"},
      {"one quote", "<!--table \"td>1</table-->", "  模板书写出错（标签属性集没用引号包含）"},
      {"> inside the quoted set ends the opening early", "<!--table \"a>b\">x</table-->",
       "  模板书写出错（标签属性集没用引号包含）"},
      {"unclosed block", "<!--table \"td\">1", "  缺少</table-->"},
      {"error after a good block", "<!--table \"\">ok</table--><!--table \"td\">1",
       "  缺少</table-->"},
  };
  for (const auto& c : cases) {
    const std::u16string text = Utf8ToUtf16(c.templateText);
    std::vector<ReceiptElement> elements;
    std::vector<std::string> logs;
    EXPECT_FALSE(ParseTemplate(text, elements, [&](const std::u16string& t) {
      logs.push_back(Utf16ToUtf8(t));
    })) << c.name;
    // A one-entry vector checks that parsing stops at the first error rather than logging several.
    EXPECT_EQ(logs, std::vector<std::string>{c.log}) << c.name;
  }
}

// GroupRows rewrites tags in place. A run of two or more td cells becomes tdfirst … tdend, a lone
// td becomes text, and other tags end the run; for example td td img td gives tdfirst tdend img
// text. Cells are matched in any case, and a middle cell keeps the case it was written in.
TEST(GroupRows, TurnsRunsOfCellsIntoRows) {
  const struct {
    std::vector<std::u16string> tags;
    std::vector<std::u16string> expected;
  } cases[] = {
      {{u"td", u"td", u"td", u"td", u"td"}, {u"tdfirst", u"td", u"td", u"td", u"tdend"}},
      {{u"td", u"td", u"tr", u"td", u"td"}, {u"tdfirst", u"tdend", u"tr", u"tdfirst", u"tdend"}},
      {{u"text", u"td", u"br"}, {u"text", u"text", u"br"}},
      {{u"td"}, {u"text"}},
      {{u"TD", u"Td", u"tD"}, {u"tdfirst", u"Td", u"tdend"}},
      {{u"td", u"td", u"img", u"td"}, {u"tdfirst", u"tdend", u"img", u"text"}},
  };
  for (const auto& c : cases) {
    std::vector<ReceiptElement> elements;
    // Attributes and content stay empty, since only the tags are checked.
    for (const auto& tag : c.tags) elements.push_back({tag, u"", u""});
    GroupRows(elements);
    std::vector<std::u16string> tags;
    for (const auto& e : elements) tags.emplace_back(e.tag);
    // Cases have no names, so the message shows the first tag and the count.
    EXPECT_EQ(tags, c.expected) << Utf16ToUtf8(c.tags[0]) << " x" << c.tags.size();
  }
}

// Words are matched in any case, and a later alignment word replaces an earlier one. Width
// defaults to 30. "wN" sets it, and trailing letters after the digits are ignored (W35px gives
// 35). A bare "w", "width200" and "wide" leave it unchanged, and an overflowing number stops at
// 2147483647.
TEST(ApplyAttributes, LaterWordsWinAndUnknownWordsAreIgnored) {
  const struct {
    const char* attributes;
    char alignment;
    uint8_t chineseMode, printMode;
    int64_t width;
  } cases[] = {
      {"", '0', 0x00, 0x00, 30},
      {"bold middle", '1', 0x00, 0x08, 30},
      {"dwh underline", '0', 0x8C, 0xB0, 30},
      {"dw bold dh", '0', 0x08, 0x18, 30},  // dh replaces dw, does not add
      {"MIDDLE  right Bold", '2', 0x00, 0x08, 30},
      {" w40 ", '0', 0x00, 0x00, 40},
      {"W35px w", '0', 0x00, 0x00, 35},
      {"width200 wide", '0', 0x00, 0x00, 30},
      {"w99999999999999", '0', 0x00, 0x00, 2147483647},
  };
  for (const auto& c : cases) {
    // A new style gives alignment '0', both mode bytes zero and width 30, as the empty case shows.
    ElementStyle style;
    ApplyAttributes(Utf8ToUtf16(c.attributes), style);
    EXPECT_EQ(style.alignment, c.alignment) << c.attributes;
    EXPECT_EQ(style.ChineseModeByte(), c.chineseMode) << c.attributes;
    EXPECT_EQ(style.PrintModeByte(), c.printMode) << c.attributes;
    EXPECT_EQ(style.widthPercent, c.width) << c.attributes;
  }
}

// "wN" gives a percent, clamped so that w0 and W150 both become 100. "widthN heightM" gives dots;
// a missing height copies the width, width0 gives 384 for both, and height0 or "width=200" yields
// no size.
TEST(ImageSizeAttribute, PercentOrDotsOrNothing) {
  const struct {
    const char* attributes;
    bool hasSize;
    bool byPercent;
    int percent, width, height;
  } cases[] = {
      {"middle w50", true, true, 50, 0, 0},
      {"w0", true, true, 100, 0, 0},
      {"W150", true, true, 100, 0, 0},
      {"dw w50", false, false, 0, 0, 0},  // the first w is the one in "dw"
      {"width200 height80", true, false, 0, 200, 80},
      {"width200", true, false, 0, 200, 200},
      {"width999 height0", false, false, 0, 0, 0},
      {"width0", true, false, 0, 384, 384},
      {"width=200", false, false, 0, 0, 0},
      {"", false, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto size = ParseImageSizeAttribute(Utf8ToUtf16(c.attributes));
    // ASSERT ends the test on a mismatch, so a missing optional is never dereferenced below.
    ASSERT_EQ(size.has_value(), c.hasSize) << c.attributes;
    if (!size) continue;
    EXPECT_EQ(size->byPercent, c.byPercent) << c.attributes;
    EXPECT_EQ(size->percent, c.percent) << c.attributes;
    EXPECT_EQ(size->width, c.width) << c.attributes;
    EXPECT_EQ(size->height, c.height) << c.attributes;
  }
}

}  // namespace
}  // namespace vorna
