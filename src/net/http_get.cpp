#include "net/http_get.h"

#include <curl/curl.h>

#include <memory>

#include "net/net_log.h"

namespace vorna {
namespace {

struct EasyHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

size_t AppendBody(char* data, size_t size, size_t count, void* target) {
  auto* body = static_cast<std::string*>(target);
  const size_t bytes = size * count;
  // A body past the cap is refused rather than kept in memory; returning
  // less than given ends the transfer.
  if (bytes > kMaxHttpBody - body->size()) return 0;
  body->append(data, bytes);
  return bytes;
}

}  // namespace

bool StartHttpLibrary() {
  static const bool started = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
  return started;
}

std::string HttpGet(const std::string& url) {
  std::string body;
  std::unique_ptr<CURL, EasyHandleDeleter> session(curl_easy_init());
  if (!session) {
    NetLog("request 1 session create fail");
    return body;
  }
  CURL* handle = session.get();
  curl_easy_reset(handle);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, 5L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  // Called from worker threads: no signals for the resolver's time limit.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) {
    body.clear();
    NetLog("request fail 1 error code:" + std::to_string(static_cast<int>(code)));
  }
  return body;
}

}  // namespace vorna
