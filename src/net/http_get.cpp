#include "net/http_get.h"

#include "net/net_log.h"
#include "platform/curl_library.h"

namespace vorna {
namespace {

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

bool StartHttpLibrary() { return Curl() != nullptr; }

std::string HttpGet(const std::string& url) {
  std::string body;
  CurlHandle session = NewCurlHandle();
  if (!session) {
    NetLog("request 1 session create fail");
    return body;
  }
  const CurlLibrary& curl = *Curl();
  CURL* handle = session.get();
  curl.reset(handle);
  curl.setopt(handle, CURLOPT_URL, url.c_str());
  curl.setopt(handle, CURLOPT_HTTPGET, 1L);
  curl.setopt(handle, CURLOPT_TIMEOUT, 5L);
  curl.setopt(handle, CURLOPT_WRITEFUNCTION, AppendBody);
  curl.setopt(handle, CURLOPT_WRITEDATA, &body);
  // Called from worker threads: no signals for the resolver's time limit.
  curl.setopt(handle, CURLOPT_NOSIGNAL, 1L);
  CURLcode code = curl.perform(handle);
  if (code != CURLE_OK) {
    body.clear();
    NetLog("request fail 1 error code:" + std::to_string(static_cast<int>(code)));
  }
  return body;
}

}  // namespace vorna
