#include "platform/curl_library.h"

#include <dlfcn.h>

#include <cstdint>

namespace vorna {
namespace {

template <typename Function>
bool Bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// OPENSSL_INIT_NO_ATEXIT of OpenSSL 3's crypto.h.
constexpr uint64_t kOpensslInitNoAtExit = 0x00080000;

// OpenSSL frees its global state at exit unless its first start says not to.
// A transfer still running on a worker thread (the channel check, a receipt
// image) then crashes the ending process, and what the exit had left to save
// goes with it. Told before libcurl starts it; nothing when libcurl brought
// another TLS library.
void KeepTlsLibraryUntilTheProcessEnds() {
  void* crypto = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (!crypto) return;
  int (*initCrypto)(uint64_t, const void*) = nullptr;
  if (Bind(crypto, "OPENSSL_init_crypto", initCrypto)) initCrypto(kOpensslInitNoAtExit, nullptr);
  dlclose(crypto);  // libcurl keeps it loaded
}

const CurlLibrary* OpenCurl() {
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  static CurlLibrary curl;
  CURLcode (*globalInit)(long) = nullptr;
  const bool bound = Bind(library, "curl_global_init", globalInit) &&
                     Bind(library, "curl_easy_init", curl.init) &&
                     Bind(library, "curl_easy_setopt", curl.setopt) &&
                     Bind(library, "curl_easy_perform", curl.perform) &&
                     Bind(library, "curl_easy_getinfo", curl.getinfo) &&
                     Bind(library, "curl_easy_reset", curl.reset) &&
                     Bind(library, "curl_easy_cleanup", curl.cleanup) &&
                     Bind(library, "curl_easy_strerror", curl.strerror);
  if (!bound) return nullptr;
  KeepTlsLibraryUntilTheProcessEnds();
  if (globalInit(CURL_GLOBAL_ALL) != CURLE_OK) return nullptr;
  return &curl;
}

}  // namespace

const CurlLibrary* Curl() {
  static const CurlLibrary* const curl = OpenCurl();
  return curl;
}

CurlHandle NewCurlHandle() {
  const CurlLibrary* curl = Curl();
  return CurlHandle(curl ? curl->init() : nullptr);
}

}  // namespace vorna
