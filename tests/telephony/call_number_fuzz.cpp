// Fuzz entry for the two number parsers of outside bytes: a datagram (any
// bytes, any length) and the caller-ID box's 600-byte event text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "telephony/call_numbers.h"

namespace {

void CheckNumber(const std::string& number, size_t most) {
  if (number.size() > most || number.find('\0') != std::string::npos) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The datagram from a buffer of its exact size; nothing past byte 68
  // counts, so a changed tail gives the same answer.
  std::vector<uint8_t> datagram(data, data + size);
  std::optional<std::string> number = vorna::NumberFromDatagram(datagram.data(), datagram.size());
  const bool call = size >= 4 && std::memcmp(data, "tel:", 4) == 0;
  if (number.has_value() != call) abort();
  if (number) CheckNumber(*number, 63);
  if (size > vorna::kDatagramBytes) {
    for (size_t i = vorna::kDatagramBytes; i < size; ++i) datagram[i] ^= 0x5A;
    if (vorna::NumberFromDatagram(datagram.data(), datagram.size()) != number) abort();
  }

  // The event text: exactly 600 bytes, the input then filler, no terminator
  // unless the input has one.
  std::vector<char> text(vorna::kLandlineEventBytes, '7');
  std::memcpy(text.data(), data, std::min(size, text.size()));
  std::string landline = vorna::CleanLandlineNumber(text.data());
  CheckNumber(landline, 35);
  if (landline.find_first_of(" -") != std::string::npos) abort();
  return 0;
}
