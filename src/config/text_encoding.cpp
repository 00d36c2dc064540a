/*
 * Converts between UTF-16 and 8-bit text. Named-charset conversions go through iconv converters
 * cached per thread, while UTF-8 and UTF-16 are converted by hand. Printer text goes through a
 * per-thread CharsetTable that remembers each unit's bytes. The printer code page is a
 * process-wide atomic set by ChoosePrinterCodePage or SetPrinterCodePage; a PrinterTextWriter
 * picks its charset from it when constructed, so a later change reaches only writers made
 * afterwards. Unmappable characters become '?' on the way out, while a failed inward conversion
 * gives an empty string.
 */
#include "config/text_encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vorna {
namespace {

// Starts at the ANSI code page, so printer text follows the locale until ChoosePrinterCodePage or
// SetPrinterCodePage runs.
std::atomic<int> g_printerCodePage{kCodePageAnsi};

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle OpenIconv(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return IconvHandle();
  return IconvHandle(cd);
}

// Opening a converter costs more than converting a receipt line, so each
// thread keeps the ones it used, reset to the initial state before each use.
iconv_t CachedIconv(const char* to, const char* from) {
  thread_local std::map<std::pair<std::string, std::string>, IconvHandle> converters;
  auto key = std::make_pair(std::string(to), std::string(from));
  auto it = converters.find(key);
  // A failed open is cached too, as an empty handle, so an unknown charset is not retried on every
  // call.
  if (it == converters.end()) it = converters.emplace(key, OpenIconv(to, from)).first;
  // Returns iconv's own failure value (-1), so callers test the result with IsValid as they would
  // a fresh iconv_open result.
  if (!it->second) return reinterpret_cast<iconv_t>(-1);
  auto cd = static_cast<iconv_t>(it->second.get());
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return cd;
}

bool IsValid(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

const char* LocaleCharset() {
  const char* name = nl_langinfo(CODESET);
  // An empty or missing codeset name falls back to the name of plain ASCII.
  return (name && *name) ? name : "ANSI_X3.4-1968";
}

bool IsGbkName(std::string name) {
  // Upper-cases first, so "gb18030" or "cp936" from a locale match as well.
  for (auto& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return name == "GBK" || name == "CP936" || name == "GB2312" || name == "GB18030" ||
         name == "EUC-CN";
}

}  // namespace

std::string AnsiCharset() { return LocaleCharset(); }

int PrinterCodePageFor(const std::string& ansiCharset, bool gbkAvailable) {
  if (IsGbkName(ansiCharset)) return kCodePageAnsi;
  return gbkAvailable ? kCodePageGbk : kCodePageAnsi;
}

int ChoosePrinterCodePage() {
  // Only probes whether a UTF-16LE to GBK converter can be opened; the temporary handle is closed
  // at once.
  bool gbkAvailable = static_cast<bool>(OpenIconv(kGbkCharset, "UTF-16LE"));
  int codePage = PrinterCodePageFor(AnsiCharset(), gbkAvailable);
  g_printerCodePage = codePage;
  return codePage;
}

int PrinterCodePage() { return g_printerCodePage; }
void SetPrinterCodePage(int codePage) { g_printerCodePage = codePage; }

std::string WideToCharset(std::u16string_view text, const char* charset) {
  iconv_t cd = CachedIconv(charset, "UTF-16LE");
  if (!IsValid(cd)) return std::string();
  std::string out;
  // Convert one code point at a time only after a failure; the common path is
  // one call for the whole text.
  std::string in = Utf16ToLeBytes(text);
  char* inPtr = in.data();
  size_t inLeft = in.size();
  // Room for twice the input bytes plus 16. When output still overflows, E2BIG makes the loop keep
  // what was converted and go on from inPtr with the buffer emptied.
  std::string buffer(in.size() * 2 + 16, '\0');
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // Output made before an error is kept, so text up to an unmappable character survives.
    out.append(buffer.data(), buffer.size() - outLeft);
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // Unmappable or broken input: one '?' for the code point, then go on.
    size_t skip = 2;
    if (inLeft >= 4) {
      auto unit = static_cast<char16_t>(static_cast<unsigned char>(inPtr[0]) |
                                        (static_cast<unsigned char>(inPtr[1]) << 8));
      auto next = static_cast<char16_t>(static_cast<unsigned char>(inPtr[2]) |
                                        (static_cast<unsigned char>(inPtr[3]) << 8));
      // A valid surrogate pair is skipped as one code point of 4 bytes, so an unmappable character
      // outside the BMP gives one '?', not two.
      if (unit >= 0xD800 && unit < 0xDC00 && next >= 0xDC00 && next < 0xE000) skip = 4;
    }
    if (inLeft < skip) skip = inLeft;
    inPtr += skip;
    inLeft -= skip;
    out.push_back('?');
    // The converter may be mid-sequence after the error, so it is reset before the rest is
    // converted.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

}  // namespace

// One charset's bytes for every UTF-16 unit outside the surrogates, each
// found by iconv the first time it is met. The charsets of locales and
// printers are stateless, so a text's bytes are its characters' bytes one
// after another; surrogates and the rare character of four bytes go to iconv
// each time.
class CharsetTable {
 public:
  explicit CharsetTable(std::string charset)
      : charset_(std::move(charset)), entries_(std::make_unique<uint32_t[]>(0x10000)) {}

  const std::string& Charset() const { return charset_; }

  size_t Write(std::u16string_view text, char* out) {
    char* const start = out;
    const char16_t* const end = text.data() + text.size();
    for (const char16_t* at = text.data(); at != end; ++at) {
      // An entry packs up to three bytes in its low 24 bits, the byte count in bits 24 to 30 and
      // the known flag in bit 31. A learned empty result, count 0, is therefore still nonzero and
      // is not learned again.
      uint32_t entry = entries_[*at];
      if (entry == 0) entry = Learn(*at);
      const uint32_t length = (entry >> kLengthShift) & kLengthMask;
      // For example, bytes B0 A1 are stored as 0x8200A1B0: both bytes are written and out advances
      // by 2.
      if (length <= 3) {
        // Four bytes are copied and `length` of them count; the fourth lands
        // in room the caller gave this unit.
        const char bytes[4] = {static_cast<char>(entry), static_cast<char>(entry >> 8),
                               static_cast<char>(entry >> 16), 0};
        std::memcpy(out, bytes, 4);
        out += length;
        continue;
      }
      // Length 0x7F marks surrogates and characters needing more than three bytes; a high
      // surrogate followed by a low one is converted as one pair, otherwise the single unit goes
      // to iconv.
      const size_t units = IsHighSurrogate(*at) && at + 1 != end && IsLowSurrogate(at[1]) ? 2 : 1;
      std::string bytes = WideToCharset(std::u16string_view(at, units), charset_.c_str());
      // Keeps the write within the room the caller reserved: 4 bytes for one unit, 8 for a pair.
      if (bytes.size() > kPrinterBytesPerUnit * units) bytes = "?";  // no real charset does this
      std::memcpy(out, bytes.data(), bytes.size());
      out += bytes.size();
      // Also steps over the low surrogate when a pair was converted.
      at += units - 1;
    }
    return static_cast<size_t>(out - start);
  }

 private:
  static constexpr uint32_t kKnown = 0x80000000;
  static constexpr int kLengthShift = 24;
  static constexpr uint32_t kLengthMask = 0x7F;
  static constexpr uint32_t kNotInTable = 0x7F;  // as a length: ask iconv each time

  uint32_t Learn(char16_t unit) {
    // Default entry: known, but converted by iconv each time; it stays for surrogates and for
    // results longer than three bytes.
    uint32_t entry = kKnown | (kNotInTable << kLengthShift);
    if (!IsHighSurrogate(unit) && !IsLowSurrogate(unit)) {
      const std::string bytes = WideToCharset(std::u16string_view(&unit, 1), charset_.c_str());
      if (bytes.size() <= 3) {
        entry = kKnown | (static_cast<uint32_t>(bytes.size()) << kLengthShift);
        for (size_t k = 0; k < bytes.size(); ++k)
          entry |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])) << (8 * k);
      }
    }
    entries_[unit] = entry;
    return entry;
  }

  std::string charset_;
  std::unique_ptr<uint32_t[]> entries_;  // one per unit; 0: not met yet
};

namespace {

CharsetTable& ThreadTableFor(const char* charset) {
  // Tables are never removed while the thread lives, so the pointer a PrinterTextWriter keeps
  // stays valid on the thread that made it; each table holds 65536 four-byte entries.
  thread_local std::vector<std::unique_ptr<CharsetTable>> tables;
  for (auto& table : tables)
    if (table->Charset() == charset) return *table;
  tables.push_back(std::make_unique<CharsetTable>(charset));
  return *tables.back();
}

}  // namespace

PrinterTextWriter::PrinterTextWriter()
    : table_(&ThreadTableFor(PrinterCodePage() == kCodePageGbk ? kGbkCharset : LocaleCharset())) {}

size_t PrinterTextWriter::Write(std::u16string_view text, char* out) const {
  return table_->Write(text, out);
}

void AppendPrinterText(std::u16string_view text, std::string& out) {
  const size_t at = out.size();
  // Reserves the worst case of 4 bytes per unit, then shrinks to the bytes written: "ab" first
  // grows the string by 8 and then settles at 2 in an ASCII-compatible charset.
  out.resize(at + kPrinterBytesPerUnit * text.size());
  out.resize(at + PrinterTextWriter().Write(text, out.data() + at));
}

std::string WideToPrinterText(std::u16string_view text) {
  std::string out;
  AppendPrinterText(text, out);
  return out;
}

std::u16string AnsiToWide(const std::string& text) {
  return CharsetToWide(text, AnsiCharset().c_str());
}

std::u16string CharsetToWide(std::string_view text, const char* charset) {
  iconv_t cd = CachedIconv("UTF-16LE", charset);
  if (!IsValid(cd)) return std::u16string();
  // Sized at four output bytes per input byte plus four. There is a single iconv call with no
  // E2BIG retry, so any failure, including running out of room, gives an empty result.
  std::string out(text.size() * 4 + 4, '\0');
  char* inPtr = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
    return std::u16string();
  return Utf16FromLeBytes(out.data(), out.size() - outLeft);
}

std::string Utf16ToLeBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::u16string Utf16FromLeBytes(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return text;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  auto byteAt = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < text.size()) {
    unsigned char c = byteAt(i);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      bool ok = i + len <= text.size();
      // Keeps the lead byte's payload bits: 0x7F >> 2 is 0x1F for two-byte leads, 0x0F for three
      // and 0x07 for four.
      char32_t v = c & (0x7F >> len);
      for (size_t k = 1; ok && k < len; ++k) {
        if ((byteAt(i + k) & 0xC0) != 0x80)
          ok = false;
        else
          v = (v << 6) | (byteAt(i + k) & 0x3F);
      }
      // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), values past
      // U+10FFFF and encoded surrogates.
      static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      if (ok && v >= kMin[len] && v <= 0x10FFFF && !(v >= 0xD800 && v < 0xE000)) {
        cp = v;
      } else {
        // Only the lead byte is consumed and becomes U+FFFD, and the following bytes are decoded
        // on their own: E2 41 gives U+FFFD, then 'A'.
        len = 1;
        cp = 0xFFFD;
      }
    }
    if (cp >= 0x10000) {
      // Code points past U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
      // 0xD83D and 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200, which is U+1F600.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Works byte by byte; bytes of UTF-8 multibyte sequences are all 0x80 or above, never these ASCII
// characters, so they pass through unchanged.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace vorna
