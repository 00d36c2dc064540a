// A process that ends while two threads keep starting TLS handshakes with a
// loopback listener that drops them. It links no TLS library itself, as the
// client does not: libcurl brings its own. Argument: milliseconds to run.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/curl_library.h"

int main(int argc, char** argv) {
  using namespace vorna;
  const int runMs = argc > 1 ? std::atoi(argv[1]) : 50;
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener, 64) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || !Curl())
    return 2;
  std::thread([listener] {
    for (;;) {
      const int peer = accept(listener, nullptr, nullptr);
      char hello[4096];
      if (peer >= 0 && read(peer, hello, sizeof(hello)) >= 0) close(peer);
    }
  }).detach();
  const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  for (int worker = 0; worker < 2; ++worker)
    std::thread([url] {
      for (;;) {
        CurlHandle handle = NewCurlHandle();
        Curl()->setopt(handle.get(), CURLOPT_URL, url.c_str());
        Curl()->setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
        Curl()->perform(handle.get());
      }
    }).detach();
  std::this_thread::sleep_for(std::chrono::milliseconds(runMs));
  return 0;  // exit runs with both threads inside libcurl
}
