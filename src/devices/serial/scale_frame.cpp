/*
 * Finds the first LF CR in the chunk, checks the fixed spaces and the printability of the fields,
 * and only then writes the three fields as text.
 */
#include "devices/serial/scale_frame.h"

namespace vorna {
namespace {

struct Field {
  size_t offset, wholeDigits, decimals;
};
// For example, weight spans bytes 2 to 6: two whole digits, then three decimals.
constexpr Field kWeight{2, 2, 3}, kPrice{9, 3, 2}, kTotal{16, 4, 2};
constexpr size_t kSpaceOffsets[] = {7, 8, 14, 15};

// Bytes from a line at the wrong speed or a broken cable are not text.
bool Printable(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

bool FieldPrintable(const uint8_t* record, const Field& field) {
  for (size_t i = 0; i < field.wholeDigits + field.decimals; ++i)
    if (!Printable(record[field.offset + i])) return false;
  return true;
}

std::string Decode(const uint8_t* record, const Field& field) {
  std::string text;
  const uint8_t* whole = record + field.offset;
  for (size_t i = 0; i < field.wholeDigits; ++i)
    if (whole[i] != ' ') text.push_back(static_cast<char>(whole[i]));
  // For example, whole " 1" and decimals "250" give "1.250".
  text.push_back('.');
  text.append(reinterpret_cast<const char*>(whole + field.wholeDigits), field.decimals);
  return text;
}

}  // namespace

bool ParseFrame(std::span<const uint8_t, kScaleChunkSize> chunk, ScaleValues& values) {
  size_t start = 0;
  while (start + 1 < chunk.size() && !(chunk[start] == 0x0A && chunk[start + 1] == 0x0D)) ++start;
  // A start of 22 still fits, since 22 + 22 = 44.
  if (start > kLastRecordStart) return false;
  const uint8_t* record = chunk.data() + start;
  for (size_t offset : kSpaceOffsets)
    if (record[offset] != ' ') return false;
  // Every check runs before any write, so `values` stays untouched on false.
  for (const Field* field : {&kWeight, &kPrice, &kTotal})
    if (!FieldPrintable(record, *field)) return false;
  values.weight = Decode(record, kWeight);
  values.price = Decode(record, kPrice);
  values.total = Decode(record, kTotal);
  return true;
}

}  // namespace vorna
