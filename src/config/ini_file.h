#pragma once
// Profile files (INI): read at each use, so a change by hand takes effect at
// once; integers are the value's leading digits; writes are decimal text.
#include <optional>
#include <string>

namespace vorna {

int ReadIniInt(const std::string& path, const std::string& section, const std::string& key,
               int defaultValue);
// Returns false when the file cannot be written. A file that exists but cannot
// be parsed is left untouched rather than replaced.
bool WriteIniString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value);
std::string ReadIniString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& defaultValue);
// The value, trimmed; nullopt when the key (or a readable file) is missing.
std::optional<std::string> ReadIniValue(const std::string& path, const std::string& section,
                                        const std::string& key);

}  // namespace vorna
