/*
 * Packs a URL as zero-terminated UTF-16LE bytes and reads it back, up to its first zero unit, as
 * UTF-8.
 */
#include "bridge/open_url_record.h"

#include "config/text_encoding.h"

namespace vorna {

std::vector<uint8_t> OpenUrlPayload(const std::u16string& url) {
  std::string bytes = Utf16ToLeBytes(url + u'\0');  // with its terminating zero unit
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string OpenUrlFromPayload(const std::vector<uint8_t>& payload) {
  std::u16string url = Utf16FromLeBytes(payload.data(), payload.size());
  // Without a zero unit, find gives npos and the whole text is kept.
  return Utf16ToUtf8(url.substr(0, url.find(u'\0')));
}

}  // namespace vorna
