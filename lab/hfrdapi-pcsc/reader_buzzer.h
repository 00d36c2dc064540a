#pragma once
// The buzzer of the PC/SC readers whose escape command for it we know, by
// the start of the reader's name. PC/SC itself has no buzzer: for any other
// reader the beep is skipped.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorna::pcsc {

// The CCID driver's escape to the reader (SCardControl).
inline constexpr unsigned long kCcidEscape = 0x42000000 + 3500;

// The escape command for one beep of `tens` × 10 ms (1 to 255); none for a
// reader we know no command of.
std::optional<std::vector<uint8_t>> BuzzerCommand(const std::string& readerName, uint8_t tens);

}  // namespace vorna::pcsc
