#pragma once
// The scripts the main window runs in its page's main frame when results
// arrive: printInvoiceFeedBack and phoneCall, with every value passed as a
// JavaScript string literal so no text from outside can become code.
#include <cstdint>
#include <string>

namespace vorna {

// A JavaScript string literal (double quotes) whose value is `text`.
std::u16string JavaScriptStringLiteral(const std::u16string& text);

// printInvoiceFeedBack("ORDER","CODE");
std::u16string PrintFeedbackScript(const std::u16string& orderNumber, int64_t resultCode);

// phoneCall("NUMBER"); with the 8-bit number read as UTF-8.
std::string PhoneCallScript(const std::string& number);

}  // namespace vorna
