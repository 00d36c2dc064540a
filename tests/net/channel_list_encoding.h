#pragma once
// Channel lists as the server sends them: the JSON list masked with the
// client's key, in Base64, inside {"code":100,"data":...}.
#include <string>

namespace vorna::test {

inline std::string MaskedBase64(const std::string& list) {
  static const char kKey[] = "c47e2d90f1a85b36e0d9c2f7a41b8e65";
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string masked = list;
  for (size_t i = 0; i < masked.size(); ++i)
    masked[i] = static_cast<char>(masked[i] ^ kKey[i % 32]);
  std::string out;
  for (size_t i = 0; i < masked.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(masked[i]) << 16;
    if (i + 1 < masked.size()) n |= static_cast<uint8_t>(masked[i + 1]) << 8;
    if (i + 2 < masked.size()) n |= static_cast<uint8_t>(masked[i + 2]);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += i + 1 < masked.size() ? kAlphabet[n >> 6 & 63] : '=';
    out += i + 2 < masked.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// `data` is put in as it stands (JSON string escapes included).
inline std::string ChannelResponse(const std::string& data, const std::string& code = "100") {
  return "{\"code\":" + code + ",\"data\":\"" + data + "\"}";
}

inline std::string ChannelListBody(const std::string& list) {
  return ChannelResponse(MaskedBase64(list));
}

}  // namespace vorna::test
