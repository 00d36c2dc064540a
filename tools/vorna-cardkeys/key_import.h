#pragma once
// The import of vorna-cardkeys, apart from main() so it reads on its own.
#include <array>
#include <optional>
#include <string>

#include "devices/cards/card_key_store.h"
#include "devices/cards/card_keys.h"

namespace vorna {

using SectorKeys = std::array<SectorKey, kKeyStoreRecords>;

// The shop's list of sector keys: one key per line as 12 hex digits, record
// 0 first, 32 in all; blank lines and text after '#' are skipped. Nothing,
// with the reason in `error`, for anything else.
std::optional<SectorKeys> ParseSectorKeys(const std::string& text, std::string& error);

// The store as a reader holds it: each record (PlainKeyStoreRecord) encrypted
// with the store key by the reader library's own cipher, the one that
// decrypts it again. Nothing, with `error`, when the library cannot be used.
std::optional<KeyStoreBytes> EncryptKeyStore(const SectorKeys& keys, std::string& error);

}  // namespace vorna
