#include "key_import.h"

#include <cctype>

#include "devices/hfrdapi/hfrdapi_library.h"

namespace vorna {
namespace {

constexpr size_t kKeyDigits = 12;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Trimmed(std::string line) {
  line = line.substr(0, line.find('#'));
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!line.empty() && blank(line.back())) line.pop_back();
  size_t start = 0;
  while (start < line.size() && blank(line[start])) ++start;
  return line.substr(start);
}

bool ParseKey(const std::string& text, SectorKey& key) {
  if (text.size() != kKeyDigits) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    const int high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    key[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

}  // namespace

std::optional<SectorKeys> ParseSectorKeys(const std::string& text, std::string& error) {
  SectorKeys keys{};
  size_t found = 0, lineNumber = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = Trimmed(text.substr(at, end - at));
    at = end + 1;
    ++lineNumber;
    if (line.empty()) continue;
    if (found == keys.size()) {
      error = "line " + std::to_string(lineNumber) + ": more than " + std::to_string(keys.size()) +
              " keys";
      return std::nullopt;
    }
    if (!ParseKey(line, keys[found])) {
      error = "line " + std::to_string(lineNumber) + ": a sector key is " +
              std::to_string(kKeyDigits) + " hex digits, not \"" + line + "\"";
      return std::nullopt;
    }
    ++found;
  }
  if (found != keys.size()) {
    error = std::to_string(found) + " keys; a key store holds " + std::to_string(keys.size());
    return std::nullopt;
  }
  return keys;
}

std::optional<KeyStoreBytes> EncryptKeyStore(const SectorKeys& keys, std::string& error) {
  using Cipher = hfrdapi::OrdinalGroup<hfrdapi::kEncrypt>;
  Cipher cipher;
  if (!hfrdapi::TheHfrdapiLibrary().bind(cipher)) {
    error = "the card reader library cannot be loaded (see the software log)";
    return std::nullopt;
  }
  const CipherKey storeKey = CardStoreKey();
  KeyStoreBytes store{};
  for (int r = 0; r < kKeyStoreRecords; ++r) {
    const KeyStoreRecord plain = PlainKeyStoreRecord(keys[static_cast<size_t>(r)], r);
    if (cipher.call<hfrdapi::kEncrypt>(store.data() + static_cast<size_t>(r) * plain.size(),
                                       plain.data(), static_cast<int32_t>(plain.size()),
                                       storeKey.data(),
                                       static_cast<int32_t>(storeKey.size())) != 0) {
      error = "the card reader library did not encrypt record " + std::to_string(r);
      return std::nullopt;
    }
  }
  return store;
}

}  // namespace vorna
