#pragma once
// Turns a parsed, row-grouped element list into the ESC/POS bytes of one copy.
// Paper 76 places table cells with tab stops and prints no images; every other
// paper width places cells with spaces and prints images as raster bands.
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/text_encoding.h"
#include "printing/escpos.h"
#include "printing/receipt/bmp_reader.h"
#include "printing/receipt/element_style.h"
#include "printing/receipt/receipt_element.h"

namespace vorna {

// Maps an "img" element's content (after trimming) to its picture.
using BitmapLoader = std::function<std::optional<MonoBitmap>(const std::u16string& content)>;

class ReceiptRenderer {
 public:
  ReceiptRenderer(int paperWidth, BitmapLoader loadBitmap, ReceiptLog log, size_t outputLimit);

  // Renders every element into `output` (emptied first). False when the bytes
  // would pass the output limit; `output` is then empty. `expectedBytes`
  // sizes the output once, up front (a template's length serves well).
  bool Render(const std::vector<ReceiptElement>& elements, std::string& output,
              size_t expectedBytes = 0);

 private:
  struct Piece {
    int64_t count;  // UTF-16 units
    int64_t dots;
  };

  void RenderText(const ReceiptElement& element);
  void RenderDividing(const ReceiptElement& element);
  void RenderJoint(const ReceiptElement& element);
  void RenderImage(const ReceiptElement& element);
  void RenderFirstCell(const ReceiptElement& element);
  void RenderCell(const ReceiptElement& element);
  void RenderRowEnd(const ReceiptElement& element);

  void PrintFirstCellPiece(std::u16string_view text, int64_t dots, bool lastBeforeCells);
  void MoveToContinuationPiece(int64_t dots);
  void BreakFirstCell(std::u16string_view text);
  int64_t TextDots(std::u16string_view text) const;
  int64_t ColumnDots(int64_t percent) const { return lineDots_ * percent / 100; }

  void EmitStyle();
  void FillSpaces(int64_t dots);
  void TabTo(int64_t dots);
  void ApplyAttributesOf(const ReceiptElement& element) {
    ApplyAttributes(element.attributes, style_);
  }
  void ResetStyle() { style_ = ElementStyle(); }

  // Every byte goes through these, which stop at the output limit. The
  // output grows ahead of what is written: its first written_ bytes are the
  // receipt, the rest is room, so a command costs a copy of its bytes.
  bool MakeRoom(size_t bytes) {
    if (overflow_ || bytes > outputLimit_ - written_) {
      overflow_ = true;
      return false;
    }
    if (bytes > out_->size() - written_) Grow(bytes);
    return true;
  }
  void Grow(size_t bytes);
  template <size_t N>
  void Append(const escpos::Command<N>& command) {
    if (!MakeRoom(N)) return;
    std::memcpy(out_->data() + written_, command.bytes.data(), N);
    written_ += N;
  }
  void Append(std::string_view bytes) {
    if (!MakeRoom(bytes.size())) return;
    std::memcpy(out_->data() + written_, bytes.data(), bytes.size());
    written_ += bytes.size();
  }
  void AppendRepeated(std::string_view unit, int64_t count);
  void AppendText(std::u16string_view text);

  const PrinterTextWriter text_;
  const bool tabLayout_;
  const int64_t lineDots_;
  const BitmapLoader loadBitmap_;
  const ReceiptLog log_;
  const size_t outputLimit_;

  ElementStyle style_;
  std::string* out_ = nullptr;
  size_t written_ = 0;
  bool overflow_ = false;

  // Row state: the first cell's column and what of it is still to print.
  int64_t columnStart_ = 0;  // percent of the line
  int64_t firstColumnDots_ = 0;
  char firstAlignment_ = '0';
  std::u16string_view continuation_;
  std::vector<Piece> pieces_;  // of the first cell; those printed are removed
  uint8_t continuationChineseMode_ = 0;
  uint8_t continuationPrintMode_ = 0;
};

}  // namespace vorna
