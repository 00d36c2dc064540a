/*
 * Reads and writes single INI keys through GLib's key-file parser, loading the whole file afresh
 * on each call. Reads give nullopt for a missing or unparsable file or key, and the string and
 * integer readers fall back to their defaults from that. A write loads, sets one key and saves the
 * whole file.
 */
#include "config/ini_file.h"

#include <glib.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace vorna {
namespace {

struct KeyFileDeleter {
  void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
template <typename T>
using GOwned = std::unique_ptr<T, GFreeDeleter>;

// Comments and translated keys are kept on load, so a write saves them back instead of dropping
// them.
constexpr auto kLoadFlags =
    static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);

KeyFile Load(const std::string& path, bool* exists, bool* parsed) {
  KeyFile file(g_key_file_new());
  GError* error = nullptr;
  *parsed = g_key_file_load_from_file(file.get(), path.c_str(), kLoadFlags, &error);
  *exists = *parsed || (error && !g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT));
  if (error) g_error_free(error);
  return file;
}

}  // namespace

std::optional<std::string> ReadIniValue(const std::string& path, const std::string& section,
                                        const std::string& key) {
  bool exists = false, parsed = false;
  KeyFile file = Load(path, &exists, &parsed);
  if (!parsed) return std::nullopt;
  GOwned<gchar> value(g_key_file_get_value(file.get(), section.c_str(), key.c_str(), nullptr));
  if (!value) return std::nullopt;
  std::string text = value.get();
  // Profile files tolerate spaces around the value.
  size_t begin = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t");
  // An all-blank value gives an empty string, not nullopt, so ReadIniString returns "" rather than
  // its default.
  return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

std::string ReadIniString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& defaultValue) {
  return ReadIniValue(path, section, key).value_or(defaultValue);
}

int ReadIniInt(const std::string& path, const std::string& section, const std::string& key,
               int defaultValue) {
  std::optional<std::string> text = ReadIniValue(path, section, key);
  if (!text) return defaultValue;
  // Leading decimal digits: "12abc" is 12, "x" is 0.
  return static_cast<int>(std::strtol(text->c_str(), nullptr, 10));
}

bool WriteIniString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value) {
  bool exists = false, parsed = false;
  KeyFile file = Load(path, &exists, &parsed);
  if (exists && !parsed) return false;  // never replace a file we cannot read
  // When the file did not exist, the key goes into a fresh, empty key file, so saving creates a
  // file holding just this section and key.
  g_key_file_set_value(file.get(), section.c_str(), key.c_str(), value.c_str());
  return g_key_file_save_to_file(file.get(), path.c_str(), nullptr);
}

}  // namespace vorna
