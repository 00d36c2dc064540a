#pragma once
// A receipt printer as a picture sees it: the ESC/POS commands of the
// renderer, the drawer job and common templates; a line buffer that prints
// when the paper feeds; and the paper, in dots.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "printing/preview/dot_rows.h"
#include "printing/preview/glyphs.h"
#include "printing/preview/receipt_preview.h"

namespace vorna::preview {

// ESC 2 on 203-dpi printers: 3.75 mm.
inline constexpr int kDefaultLineSpacing = 30;
// The line buffer: characters up to 8 times their height stand on its bottom row.
inline constexpr int kLineRows = 8 * kCellRows;
// Bit-image bands are 24 dots tall, 8-dot ones included (each dot 3 rows).
inline constexpr int kBandRows = 24;

class PrinterModel {
 public:
  explicit PrinterModel(int lineDots);

  // One job's bytes, after the jobs fed before. False once the paper is full:
  // nothing more would be drawn.
  bool Feed(std::string_view bytes);
  // The paper so far, as long as it fed or was printed on, with the report.
  ReceiptPicture TakePicture();

 private:
  struct CharacterMode {
    int width = 1;  // magnification
    int height = 1;
    int underline = 0;  // rows
  };

  // Reading commands (printer_commands.cpp).
  void Step();
  void Text();
  void Escape();
  void GroupCommand();
  void ChineseCommand();
  void RealTimeCommand();

  void SetTabStops();
  void BitImage();
  void RasterImage();
  void PaperCut();

  // The line and the paper (printer_model.cpp).
  void Place(const Glyph& glyph, const CharacterMode& mode);
  void Tab();
  void PrintLine(int feedDots);
  void Cut(int feedDots, size_t start);
  void DrawerMark();
  void Reset();
  void ClearLine();
  void Advance(int dots);
  int AlignmentOffset(int usedDots) const;

  // Reading the current command; `at_` stays at its first byte until it is done.
  uint8_t Byte(size_t i) const { return static_cast<uint8_t>(bytes_[at_ + i]); }
  bool Has(size_t length) const { return length <= bytes_.size() - at_; }
  bool Need(size_t length);  // notes a truncated command when the bytes end first
  void Skip();
  void Unknown(size_t length);
  void Ignored(size_t start);
  void Truncated();
  void Capped();

  const int lineDots_;
  PreviewReport report_;
  DotRows page_;
  DotRows line_;  // the line buffer, characters standing on its bottom row

  std::string_view bytes_;
  size_t at_ = 0;
  bool full_ = false;

  // Printer settings, as ESC @ leaves them.
  CharacterMode single_, wide_;
  bool emphasized_ = false;
  bool chineseMode_ = true;  // Chinese models start in it; ESC @ keeps it
  int alignment_ = 0;
  int lineSpacing_ = 0;
  bool defaultTabs_ = true;
  std::vector<int> tabStops_;  // dots, rising

  // The line being filled and the paper position.
  int x_ = 0;
  int lineHeight_ = 0;
  bool lineHasData_ = false;
  int y_ = 0;
};

}  // namespace vorna::preview
