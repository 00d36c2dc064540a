#pragma once
// How the membership card lays out its fields. Sector s (1 to 7) holds one
// field: block 4s is a value block with the text's byte length (UTF-16LE, at
// most 32), blocks 4s+1 and 4s+2 the text, zero-padded and encrypted. Decoding
// takes bytes read from a card, which may be foreign or damaged.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorna {

using CardBlock = std::array<uint8_t, 16>;

inline constexpr int kCardSectors = 16;
inline constexpr size_t kMaxFieldUnits = 16;

// The reader's key slot that opens sector `sector` of an issued card.
constexpr int slotForSector(int sector) { return sector % 2 == 0 ? 2 * sector + 1 : 2 * sector; }

// Text blocks a field of `length` bytes is kept in: 1 up to 16 bytes, 2 above;
// 0 for a length no field has (outside 0 to 32).
int FieldTextBlockCount(int32_t length);

// A field's text from its FieldTextBlockCount(length) text blocks, decrypted.
// Each block gives its text up to the first zero unit; the last one only the
// whole UTF-16 units that lie within `length`.
std::u16string FieldTextFromBlocks(int32_t length, const CardBlock* blocks);

// The text blocks of a field (at most 16 units; longer text gives none).
std::vector<CardBlock> FieldTextBlocks(const std::u16string& text);

// A filler block: `number` as ASCII decimal, zero-padded.
CardBlock FillerBlock(int number);

}  // namespace vorna
