#pragma once
// One small HTTP GET for the client's own requests (the channel list).
#include <cstddef>
#include <string>

namespace vorna {

// Opens and starts libcurl (CURL_GLOBAL_ALL) once per process, from any
// thread; false when it could not. Never undone: the print thread may still
// be in a transfer when the process ends.
bool StartHttpLibrary();

// A body bigger than this stops the transfer (libcurl's write error, 23).
inline constexpr size_t kMaxHttpBody = size_t{4} << 20;

// The response body, bytes unchanged, whatever the status (an error page's
// body too); empty on failure, which is logged with libcurl's code. At most
// 5 s for the whole transfer; no redirects followed.
std::string HttpGet(const std::string& url);

}  // namespace vorna
