#include "bridge/host/page_callbacks.h"

#include "config/text_encoding.h"

namespace vorna {

namespace {

// High surrogates run from 0xD800 to 0xDBFF and low ones from 0xDC00 to 0xDFFF; each upper bound
// is exclusive.
bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

std::u16string UnitEscape(char16_t unit) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string escape = u"\\u";
  for (int shift = 12; shift >= 0; shift -= 4) escape.push_back(kHex[(unit >> shift) & 0xF]);
  return escape;
}

}  // namespace

std::u16string JavaScriptStringLiteral(const std::u16string& text) {
  std::u16string out = u"\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    switch (unit) {
      case u'"':
        out += u"\\\"";
        break;
      case u'\\':
        out += u"\\\\";
        break;
      case u'\n':
        out += u"\\n";
        break;
      case u'\r':
        out += u"\\r";
        break;
      // U+2028 and U+2029 end a line inside older JavaScript string literals, so they are escaped
      // like \n.
      case u'\u2028':
        out += u"\\u2028";
        break;
      case u'\u2029':
        out += u"\\u2029";
        break;
      default:
        // A high unit followed by a low one is a valid pair and is copied whole; the index then
        // skips past the low unit.
        if (IsHigh(unit) && i + 1 < text.size() && IsLow(text[i + 1])) {
          out.push_back(unit);
          out.push_back(text[++i]);
        } else if (IsHigh(unit) || IsLow(unit)) {
          // The script travels as UTF-8, which has no unpaired surrogates:
          // an escape brings the same unit back to the page.
          out += UnitEscape(unit);
        } else {
          out.push_back(unit);
        }
    }
  }
  out.push_back(u'"');
  return out;
}

std::u16string PrintFeedbackScript(const std::u16string& orderNumber, int64_t resultCode) {
  return u"printInvoiceFeedBack(" + JavaScriptStringLiteral(orderNumber) + u"," +
         JavaScriptStringLiteral(Utf8ToUtf16(std::to_string(resultCode))) + u");";
}

std::string PhoneCallScript(const std::string& number) {
  return "phoneCall(" + Utf16ToUtf8(JavaScriptStringLiteral(Utf8ToUtf16(number))) + ");";
}

}  // namespace vorna
