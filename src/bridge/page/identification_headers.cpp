/*
 * Stamps each request passed in with the identification and version headers. SetHeader reads any
 * value already present, merges ours after it through CombinedHeaderValue, and replaces the
 * header.
 */
#include "bridge/page/identification_headers.h"

#include <libsoup/soup.h>

#include "config/deployment.h"

namespace vorna {
namespace {

void SetHeader(SoupMessageHeaders* headers, const char* name, const std::string& ours) {
  const char* pageValue = soup_message_headers_get_list(headers, name);
  std::string value = CombinedHeaderValue(pageValue, ours);
  soup_message_headers_replace(headers, name, value.c_str());
}

}  // namespace

void AddIdentificationHeaders(SoupMessageHeaders* headers) {
  SetHeader(headers, kIdentificationHeader, kIdentificationValue);
  SetHeader(headers, kVersionHeader, kProductVersion);
}

}  // namespace vorna
