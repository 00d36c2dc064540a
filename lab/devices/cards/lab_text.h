#pragma once
// The lab's text files: "key: value" lines and lowercase hex bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorna::lab {

struct LabLine {
  std::string_view key;
  std::string_view value;
};
// The file's lines split at their first ": " (a line without one has it all
// as its key). The views point into `text`.
std::vector<LabLine> SplitLabLines(std::string_view text);

// A whole lab file; nullopt when it cannot be opened.
std::optional<std::string> ReadLabText(const std::string& path);

std::string HexText(const uint8_t* bytes, size_t count);
// Exactly 2 × `count` hex digits, any case.
bool ParseHex(std::string_view text, uint8_t* out, size_t count);
// A whole decimal number within [minimum, maximum].
bool ParseNumber(std::string_view text, long long minimum, long long maximum, long long& value);

}  // namespace vorna::lab
