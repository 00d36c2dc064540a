#pragma once
// Rows of printer dots, one bit each (bit x % 8 of byte x / 8 is dot x,
// 1 = black), that grow downward as the paper feeds, never past a limit.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorna::preview {

class DotRows {
 public:
  DotRows(int width, int maxHeight);

  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }

  // Makes rows [0, rows) exist. False when that passes the limit; the rows
  // up to the limit exist then.
  bool Grow(int rows);
  // Black dots [x, x + length) of row y, clipped to the width; y must exist.
  void SetRun(int y, int x, int length);
  // ORs `bytes` bytes of another row into row y, moved right by `offset` dots.
  void OrRow(int y, const uint8_t* source, int bytes, int offset);
  void ClearRow(int y);

  const uint8_t* Row(int y) const { return &bits_[static_cast<size_t>(y) * stride_]; }
  // Hands the bits over; the rows are empty afterwards.
  std::vector<uint8_t> Take();

 private:
  int width_;
  int maxHeight_;
  int stride_;
  int height_ = 0;
  std::vector<uint8_t> bits_;
};

}  // namespace vorna::preview
