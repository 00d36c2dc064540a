#pragma once
// The print request record that carries app.printInvoice from a renderer to
// the main window: packed on the page side, parsed on the browser side. Both
// link this pair and nothing more of printing.
//
// Record (little-endian): paper width i32 at 0, copies i32 at 4, order number
// as 64 UTF-16 units at 8 (zero-padded, no terminator when full), the template
// text with a terminating zero unit at 136, then 132 unused bytes:
// 270 + 2n bytes for a template of n units.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "printing/print_job.h"

namespace vorna {

inline constexpr size_t kOrderNumberUnits = 64;
inline constexpr size_t kPrintRequestFixedSize = 270;

std::vector<uint8_t> PackPrintRequest(int32_t paperWidth, int32_t copies,
                                      const std::u16string& orderNumber,
                                      const std::u16string& templateText);

// A receipt job from a record; nullopt when the record is too short or its
// template text has no terminator inside the record.
std::optional<PrintJob> ParsePrintRequest(const uint8_t* data, size_t size);

}  // namespace vorna
