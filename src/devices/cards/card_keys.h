#pragma once
// The keys behind the membership cards and the goods tags. The store key (the
// reader's key-store records), the data key (the cards' data blocks) and the
// tag key (the tags' header and name) are built into the program, never read
// from a file or the page; cards, key stores and tags only work between
// programs that build the same ones. The lab tool links this file to
// provision readers and to write ready-made goods labels.
#include <array>
#include <cstdint>
#include <string>

namespace vorna {

using CipherKey = std::array<uint8_t, 16>;
CipherKey CardStoreKey();
CipherKey CardDataKey();
CipherKey TagKey();

// The page's six-character card key: the low 8 bits of each UTF-16 unit;
// missing characters count as zero bytes.
using CardKey = std::array<uint8_t, 6>;
CardKey CardKeyFromText(const std::u16string& text);

// A sector key as key-store record `record` (0-31) holds it for card key
// `key`: byte i is (key[i] + record + 1) mod 256.
using SectorKey = std::array<uint8_t, 6>;
SectorKey SectorKeyFor(const CardKey& key, int record);

// A key-store record (0-31) as the reader keeps it before encryption with the
// store key: the sector key, the marker 10 20 30 40 and six bytes of ours.
inline constexpr int kKeyStoreRecords = 32;
using KeyStoreRecord = std::array<uint8_t, 16>;
KeyStoreRecord PlainKeyStoreRecord(const SectorKey& key, int record);

}  // namespace vorna
