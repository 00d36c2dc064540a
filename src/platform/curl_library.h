#pragma once
// libcurl, opened the first time a transfer needs it instead of when the
// client starts: with the TLS, directory and SSH libraries it brings along,
// loading it costs the start several milliseconds that the first page would
// otherwise wait for.
#include <curl/curl.h>

#include <memory>

namespace vorna {

// The functions the client uses, taken from libcurl.so.4. Option values are
// passed as libcurl expects them (long, pointers, callbacks), unchecked.
struct CurlLibrary {
  CURL* (*init)();
  CURLcode (*setopt)(CURL* handle, CURLoption option, ...);
  CURLcode (*perform)(CURL* handle);
  CURLcode (*getinfo)(CURL* handle, CURLINFO info, ...);
  void (*reset)(CURL* handle);
  void (*cleanup)(CURL* handle);
  const char* (*strerror)(CURLcode code);
};

// Opened and started (curl_global_init(CURL_GLOBAL_ALL)) by the first call,
// from whichever thread, once per process; nullptr when that failed. Never
// closed: a transfer may still run on a worker thread when the process ends.
const CurlLibrary* Curl();

struct CurlHandleDeleter {
  void operator()(CURL* handle) const { Curl()->cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;

// A new easy handle; empty when libcurl is not there or has none to give.
CurlHandle NewCurlHandle();

}  // namespace vorna
