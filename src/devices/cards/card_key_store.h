#pragma once
// The card key store of a reader that keeps none of its own (a PC/SC reader),
// held in a file of the desk user's: the 32 records exactly as a reader holds
// them, each encrypted with the store key, 512 bytes in record order. The
// shop's IT writes it (vorna-cardkeys import); the reader library reads it.
// The records open every issued card, so nobody but the user may read the file.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vorna {

inline constexpr size_t kKeyStoreFileBytes = 512;
using KeyStoreBytes = std::array<uint8_t, kKeyStoreFileBytes>;

// The file's bytes; nullopt with `problem` (one line for the log) when it is
// missing, not a regular file, open to the group or others, or not 512 bytes.
std::optional<KeyStoreBytes> ReadCardKeyStore(const std::string& path, std::string& problem);

// Replaces the file whole (mode 0600; a missing folder is made 0700); false
// with `problem`, the old file untouched.
bool WriteCardKeyStore(const std::string& path, const KeyStoreBytes& bytes, std::string& problem);

}  // namespace vorna
