#pragma once
// Conversions between the client's UTF-16 text and 8-bit text.
// "ANSI" is the locale's character set, the one plain 8-bit text is in;
// printer text uses the printer code page, chosen once at start-up.
#include <cstddef>
#include <string>
#include <string_view>

namespace vorna {

inline constexpr int kCodePageAnsi = 0;
inline constexpr int kCodePageGbk = 936;
// iconv's name for code page 936: printer text is written with it, and
// pictures of receipts read the printer's double-byte characters back with it.
inline constexpr char kGbkCharset[] = "GBK";

// The locale's character set name as iconv knows it ("UTF-8", "GBK", ...).
std::string AnsiCharset();

// Pure decision: 0 when the ANSI charset already is GBK (code page 936) or GBK
// cannot be converted to; otherwise 936.
int PrinterCodePageFor(const std::string& ansiCharset, bool gbkAvailable);
// Sets the process-wide printer code page from the current locale and returns it.
int ChoosePrinterCodePage();
int PrinterCodePage();
void SetPrinterCodePage(int codePage);

// UTF-16 to the printer code page; what cannot be mapped becomes '?'.
std::string WideToPrinterText(std::u16string_view text);
void AppendPrinterText(std::u16string_view text, std::string& out);

// Room PrinterTextWriter needs for each UTF-16 unit: no character set a
// locale or a printer uses takes more.
inline constexpr size_t kPrinterBytesPerUnit = 4;

class CharsetTable;

// The same conversion, made for many short texts in a row (a receipt's
// cells): each character is looked up in a table that the calling thread
// fills as characters are first met. Use it on the thread that made it.
class PrinterTextWriter {
 public:
  PrinterTextWriter();  // for the printer code page as it is now
  // Writes `text` at `out`, which has room for kPrinterBytesPerUnit bytes per
  // unit; returns the number of bytes written.
  size_t Write(std::u16string_view text, char* out) const;

 private:
  CharsetTable* table_;
};

// UTF-16 to a named charset, '?' for what cannot be mapped.
std::string WideToCharset(std::u16string_view text, const char* charset);
// 8-bit text in the ANSI charset to UTF-16; empty when the conversion fails.
std::u16string AnsiToWide(const std::string& text);
// 8-bit text in a named charset to UTF-16; empty when the conversion fails.
std::u16string CharsetToWide(std::string_view text, const char* charset);

// UTF-16 units as little-endian bytes, and back (an odd last byte is dropped).
std::string Utf16ToLeBytes(std::u16string_view text);
std::u16string Utf16FromLeBytes(const void* data, size_t size);

// UTF-8 text as HTML character data: & < > " ' become character references,
// so a value from outside never becomes markup.
std::string HtmlEscape(const std::string& text);

// Lossless UTF-8 <-> UTF-16 (invalid sequences become U+FFFD).
std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace vorna
