#include "reader_buzzer.h"

#include <algorithm>

namespace vorna::pcsc {
namespace {

// The older family times its buzzer in units of 100 ms, linked to an LED
// blink: buzzer on during the first phase, LEDs left as they are.
std::vector<uint8_t> BlinkLinkedBeep(uint8_t tens) {
  const uint8_t hundreds = static_cast<uint8_t>(std::max(1, (tens + 9) / 10));
  return {0xff, 0x00, 0x40, 0x00, 0x04, hundreds, 0x00, 0x01, 0x01};
}

// The newer family takes the length in 10 ms units directly.
std::vector<uint8_t> TimedBeep(uint8_t tens) { return {0xe0, 0x00, 0x00, 0x28, 0x01, tens}; }

struct KnownReader {
  const char* namePrefix;
  std::vector<uint8_t> (*command)(uint8_t tens);
};

const KnownReader kKnownReaders[] = {
    {"ACS ACR122", BlinkLinkedBeep},
    {"ACS ACR1252", TimedBeep},
    {"ACS ACR1281", TimedBeep},
};

}  // namespace

std::optional<std::vector<uint8_t>> BuzzerCommand(const std::string& readerName, uint8_t tens) {
  for (const KnownReader& reader : kKnownReaders)
    if (readerName.rfind(reader.namePrefix, 0) == 0) return reader.command(tens);
  return std::nullopt;
}

}  // namespace vorna::pcsc
