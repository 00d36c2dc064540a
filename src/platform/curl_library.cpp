#include "platform/curl_library.h"

#include <dlfcn.h>

namespace vorna {
namespace {

template <typename Function>
bool Bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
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
  if (!bound || globalInit(CURL_GLOBAL_ALL) != CURLE_OK) return nullptr;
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
