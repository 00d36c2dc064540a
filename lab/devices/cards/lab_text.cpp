/*
 * Reads the lab's text files and turns their parts into values: whole files as strings, "key:
 * value" lines as views, hex text as bytes, and decimal text as bounded integers. SplitLabLines
 * returns views into the string it is given, so that string (usually what ReadLabText returned)
 * must outlive the lines. ParseNumber leaves `value` untouched on failure, while ParseHex may
 * already have written the leading bytes when a later digit fails.
 */
#include "lab/devices/cards/lab_text.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "devices/uid_text.h"

namespace vorna::lab {
namespace {

// A digit's value 0-15 in either case, or -1, which ParseHex takes as a rejection.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<LabLine> SplitLabLines(std::string_view text) {
  std::vector<LabLine> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without '\n' is still taken, and a trailing '\n' adds no empty line: "a: 1\nb"
    // gives two lines, "a: 1\n" one; an empty line in the middle yields an empty key.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Only the first ": " splits, so "k: a: b" has key "k" and value "a: b".
    const size_t colon = line.find(": ");
    if (colon == std::string_view::npos)
      lines.push_back({line, {}});
    else
      lines.push_back({line.substr(0, colon), line.substr(colon + 2)});
  }
  return lines;
}

std::optional<std::string> ReadLabText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string HexText(const uint8_t* bytes, size_t count) {
  return LowerHexText<std::string>(bytes, count);
}

bool ParseHex(std::string_view text, uint8_t* out, size_t count) {
  if (text.size() != 2 * count) return false;
  for (size_t i = 0; i < count; ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // For "1F": 1 << 4 | 15 = 31.
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

bool ParseNumber(std::string_view text, long long minimum, long long maximum, long long& value) {
  long long parsed = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, parsed);
  // from_chars takes no '+' or leading space; `stop != end` rejects trailing text such as "12x",
  // and an overflow fails as an error.
  if (text.empty() || error != std::errc() || stop != end || parsed < minimum || parsed > maximum)
    return false;
  value = parsed;
  return true;
}

}  // namespace vorna::lab
