/*
 * Packs and parses a print request record in little-endian order: paper width as int32 at byte 0,
 * copies at 4, order number as up to kOrderNumberUnits UTF-16 units from 8, and a zero-terminated
 * UTF-16 template from 136, with kUnusedTail bytes after it. Parsing always yields a receipt job;
 * a record that is short or has no template terminator yields nothing.
 */
#include "printing/print_request.h"

#include <algorithm>

namespace vorna {
namespace {

constexpr size_t kPaperWidthOffset = 0;
constexpr size_t kCopiesOffset = 4;
constexpr size_t kOrderNumberOffset = 8;
constexpr size_t kTemplateOffset = 136;
constexpr size_t kUnusedTail = 132;

// Writes the value little-endian whatever the host order; 58 becomes the bytes 3A 00 00 00.
void PutInt32(std::vector<uint8_t>& out, size_t offset, int32_t value) {
  uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

void PutUnit(std::vector<uint8_t>& out, size_t offset, char16_t unit) {
  out[offset] = static_cast<uint8_t>(unit & 0xFF);
  out[offset + 1] = static_cast<uint8_t>(unit >> 8);
}

int32_t GetInt32(const uint8_t* data, size_t offset) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(data[offset + i]) << (8 * i);
  return static_cast<int32_t>(bits);
}

char16_t GetUnit(const uint8_t* data, size_t offset) {
  return static_cast<char16_t>(data[offset] | (data[offset + 1] << 8));
}

}  // namespace

std::vector<uint8_t> PackPrintRequest(int32_t paperWidth, int32_t copies,
                                      const std::u16string& orderNumber,
                                      const std::u16string& templateText) {
  // The record grows by two bytes per template unit beyond the fixed size, and zero fill supplies
  // the order number's unused units.
  std::vector<uint8_t> record(kPrintRequestFixedSize + 2 * templateText.size(), 0);
  PutInt32(record, kPaperWidthOffset, paperWidth);
  PutInt32(record, kCopiesOffset, copies);
  // Longer order numbers are cut to kOrderNumberUnits units.
  size_t orderUnits = std::min(orderNumber.size(), kOrderNumberUnits);
  for (size_t i = 0; i < orderUnits; ++i)
    PutUnit(record, kOrderNumberOffset + 2 * i, orderNumber[i]);
  for (size_t i = 0; i < templateText.size(); ++i)
    PutUnit(record, kTemplateOffset + 2 * i, templateText[i]);
  // The terminator and the unused tail are already zero.
  return record;
}

std::optional<PrintJob> ParsePrintRequest(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kPrintRequestFixedSize) return std::nullopt;
  PrintJob job;
  job.type = kPrintJobReceipt;
  job.paperWidth = GetInt32(data, kPaperWidthOffset);
  job.copies = GetInt32(data, kCopiesOffset);
  // The order number ends at its first zero unit or after kOrderNumberUnits units, whichever comes
  // first.
  for (size_t i = 0; i < kOrderNumberUnits; ++i) {
    char16_t unit = GetUnit(data, kOrderNumberOffset + 2 * i);
    if (unit == 0) break;
    job.orderNumber.push_back(unit);
  }
  // The template's terminator must lie before the unused tail.
  const size_t templateEnd = size - kUnusedTail;
  // A unit at `offset` is read only when its two bytes end at or before size minus kUnusedTail.
  for (size_t offset = kTemplateOffset; offset + 2 <= templateEnd; offset += 2) {
    char16_t unit = GetUnit(data, offset);
    if (unit == 0) return job;
    job.templateText.push_back(unit);
  }
  // Without a terminator the whole request is rejected rather than returned with a partial
  // template.
  return std::nullopt;
}

}  // namespace vorna
