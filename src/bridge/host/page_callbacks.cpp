#include "bridge/host/page_callbacks.h"

#include "config/text_encoding.h"

namespace vorna {

std::u16string JavaScriptStringLiteral(const std::u16string& text) {
  std::u16string out = u"\"";
  for (char16_t unit : text) {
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
      case u'\u2028':
        out += u"\\u2028";
        break;
      case u'\u2029':
        out += u"\\u2029";
        break;
      default:
        out.push_back(unit);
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
