/*
 * Bit rows, stride bytes each; Grow adds zeroed rows up to the limit, SetRun and OrRow set bits in
 * rows that exist, and Take hands the buffer out and resets the height.
 */
#include "printing/preview/dot_rows.h"

#include <algorithm>
#include <utility>

namespace vorna::preview {

DotRows::DotRows(int width, int maxHeight)
    : width_(width), maxHeight_(maxHeight), stride_((width + 7) / 8) {}

bool DotRows::Grow(int rows) {
  const bool fits = rows <= maxHeight_;
  rows = std::min(rows, maxHeight_);
  if (rows > height_) {
    height_ = rows;
    // New bytes are zero, so grown rows start white.
    bits_.resize(static_cast<size_t>(height_) * stride_);
  }
  return fits;
}

void DotRows::SetRun(int y, int x, int length) {
  int end = std::min(x + length, width_);
  x = std::max(x, 0);
  if (x >= end) return;
  uint8_t* row = &bits_[static_cast<size_t>(y) * stride_];
  const int first = x / 8, last = (end - 1) / 8;
  // x 3, end 10: first 0, last 1, head 0xF8 for dots 3-7, tail 0x03 for dots 8-9.
  const auto head = static_cast<uint8_t>(0xFF << (x % 8));
  const auto tail = static_cast<uint8_t>(0xFF >> (7 - (end - 1) % 8));
  if (first == last) {
    row[first] |= head & tail;
    return;
  }
  row[first] |= head;
  std::fill(row + first + 1, row + last, uint8_t{0xFF});
  row[last] |= tail;
}

void DotRows::OrRow(int y, const uint8_t* source, int bytes, int offset) {
  uint8_t* row = &bits_[static_cast<size_t>(y) * stride_];
  // Offset 11: skip 1, shift 3; each source byte's top three bits spill into the next byte, and
  // bytes past the stride are dropped.
  const int skip = offset / 8, shift = offset % 8;
  for (int i = 0; i < bytes; ++i) {
    const unsigned value = source[i];
    if (value == 0) continue;
    const int at = i + skip;
    if (at < stride_) row[at] |= static_cast<uint8_t>(value << shift);
    if (shift != 0 && at + 1 < stride_) row[at + 1] |= static_cast<uint8_t>(value >> (8 - shift));
  }
}

void DotRows::ClearRow(int y) {
  std::fill_n(&bits_[static_cast<size_t>(y) * stride_], stride_, uint8_t{0});
}

std::vector<uint8_t> DotRows::Take() {
  height_ = 0;
  return std::exchange(bits_, {});
}

}  // namespace vorna::preview
