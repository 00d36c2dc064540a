#pragma once
// Options of vorna-lab subcommands: "--flag" and "--name VALUE" anywhere
// among the words, the rest in order.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vorna::lab {

// Removes the flag; true when it was given.
inline bool TakeFlag(std::vector<std::string>& words, const std::string& flag) {
  auto it = std::find(words.begin(), words.end(), flag);
  if (it == words.end()) return false;
  words.erase(it);
  return true;
}

// Removes "--name VALUE" and puts VALUE in `value` (left alone when the
// option is absent); false when the option has no value after it.
inline bool TakeOption(std::vector<std::string>& words, const std::string& option,
                       std::string* value) {
  auto it = std::find(words.begin(), words.end(), option);
  if (it == words.end()) return true;
  if (it + 1 == words.end()) return false;
  *value = *(it + 1);
  words.erase(it, it + 2);
  return true;
}

// A decimal whole number within [low, high].
inline std::optional<long> ParseNumber(const std::string& text, long low, long high) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace vorna::lab
