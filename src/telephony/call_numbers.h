#pragma once
// The caller's number out of what the telephony devices deliver: a mobile
// phone's announcement datagram and the caller-ID box's event text. Both are
// outside bytes, read within their bounds only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vorna {

// Only this much of a datagram is looked at; the rest is cut off.
inline constexpr size_t kDatagramBytes = 68;
// "tel:" then the number, optionally after "+86". The number ends at the first
// zero byte or the end of the datagram and keeps at most 63 bytes. Anything
// that does not start with "tel:" is not a call: nullopt.
std::optional<std::string> NumberFromDatagram(const uint8_t* data, size_t size);

// The box's event text, at most this many bytes; no zero byte in them means
// the text runs to the end.
inline constexpr size_t kLandlineEventBytes = 600;
// Spaces and hyphens removed, a 12-character "01..." loses its leading 0, a
// leading "+86" goes, and at most 35 bytes are kept. Null data is no text.
std::string CleanLandlineNumber(const char* data);

}  // namespace vorna
