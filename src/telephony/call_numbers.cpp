/*
 * Extracts caller numbers from raw device bytes, with each read bounded by a fixed byte count so
 * that no input can make it scan past its buffer.
 */
#include "telephony/call_numbers.h"

#include <algorithm>
#include <cstring>

namespace vorna {
namespace {

constexpr size_t kMobileNumberBytes = 63;
constexpr size_t kLandlineNumberBytes = 35;

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

std::optional<std::string> NumberFromDatagram(const uint8_t* data, size_t size) {
  if (data == nullptr) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(data);
  // strnlen stops at the first zero byte or at min(size, 68), so an unterminated datagram is still
  // read within bounds.
  const size_t length = strnlen(text, std::min(size, kDatagramBytes));
  const std::string datagram(text, length);
  if (!StartsWith(datagram, "tel:")) return std::nullopt;
  size_t skip = 4;
  if (datagram.compare(skip, 3, "+86") == 0) skip += 3;
  return datagram.substr(std::min(skip, datagram.size()), kMobileNumberBytes);
}

std::string CleanLandlineNumber(const char* data) {
  if (data == nullptr) return {};
  std::string number(data, strnlen(data, kLandlineEventBytes));
  std::erase_if(number, [](char c) { return c == ' ' || c == '-'; });
  // Runs after spaces and hyphens are gone: a 12-character 013812345678 becomes the 11-digit
  // 13812345678, while an 11-character number starting with 01 is left as it is.
  if (number.size() == 12 && number[0] == '0' && number[1] == '1') number.erase(0, 1);
  if (StartsWith(number, "+86")) number.erase(0, 3);
  if (number.size() > kLandlineNumberBytes) number.resize(kLandlineNumberBytes);
  return number;
}

}  // namespace vorna
