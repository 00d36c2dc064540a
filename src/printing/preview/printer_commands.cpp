// The ESC/POS side of the printer model: reading each command, with its
// parameters, and acting on it.
#include <algorithm>
#include <utility>

#include "printing/preview/command_lengths.h"
#include "printing/preview/printer_model.h"

namespace vorna::preview {
namespace {

constexpr uint8_t kDle = 0x10, kEsc = 0x1B, kFs = 0x1C, kGs = 0x1D;
constexpr size_t kMaxTabStops = 32;

// ESC - n and FS - n: 0-2 rows, also written as the digits '0'-'2'.
int UnderlineRows(uint8_t n, int current) {
  const int rows = n >= '0' ? n - '0' : n;
  return rows >= 0 && rows <= 2 ? rows : current;
}

}  // namespace

void PrinterModel::Step() {
  const uint8_t byte = Byte(0);
  if (byte >= 0x20) return Text();
  switch (byte) {
    case '\n':
      ++at_;
      return PrintLine(lineSpacing_);
    case '\t':
      ++at_;
      return Tab();
    case '\r':  // the feed prints; a carriage return alone changes nothing here
      ++at_;
      return;
    case kEsc:
      return Escape();
    case kGs:
      return GroupCommand();
    case kFs:
      return ChineseCommand();
    case kDle:
      return RealTimeCommand();
    default:
      return Unknown(1);
  }
}

void PrinterModel::Text() {
  const uint8_t lead = Byte(0);
  if (chineseMode_ && lead >= 0x81 && lead <= 0xFE) {
    if (!Need(2)) return;
    const uint8_t trail = Byte(1);
    if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
      at_ += 2;
      return Place(GbkGlyph(lead, trail), wide_);
    }
  }
  ++at_;
  Place(SingleByteGlyph(lead), single_);
}

void PrinterModel::Escape() {
  if (!Need(2)) return;
  const size_t start = at_;
  switch (Byte(1)) {
    case '@':
      at_ += 2;
      return Reset();
    case '2':
      at_ += 2;
      lineSpacing_ = kDefaultLineSpacing;
      return;
    case 'i':
    case 'm':
      at_ += 2;
      return Cut(0, start);
    case 'D':
      return SetTabStops();
    case '*':
      return BitImage();
    case 'p':
      if (!Need(5)) return;
      at_ += 5;
      return DrawerMark();
  }
  const char code = static_cast<char>(Byte(1));
  if (std::string_view("!E-3aJdtR").find(code) == std::string_view::npos) return Skip();
  if (!Need(3)) return;
  const uint8_t n = Byte(2);
  at_ += 3;
  switch (code) {
    case '!':
      single_.width = (n & 0x20) ? 2 : 1;
      single_.height = (n & 0x10) ? 2 : 1;
      single_.underline = (n & 0x80) ? 1 : 0;
      emphasized_ = (n & 0x08) != 0;
      break;
    case 'E':
      emphasized_ = (n & 1) != 0;
      break;
    case '-':
      single_.underline = UnderlineRows(n, single_.underline);
      break;
    case '3':
      lineSpacing_ = n;
      break;
    case 'a':
      if (n <= 2 || (n >= '0' && n <= '2')) alignment_ = n % 48;
      break;
    case 'J':
      PrintLine(n);
      break;
    case 'd':
      PrintLine(n * lineSpacing_);
      break;
    default:  // ESC t, ESC R: code tables; the picture keeps PC437 and GBK
      break;
  }
}

void PrinterModel::GroupCommand() {
  if (!Need(2)) return;
  switch (Byte(1)) {
    case '!': {
      if (!Need(3)) return;
      const uint8_t n = Byte(2);
      at_ += 3;
      for (CharacterMode* mode : {&single_, &wide_}) {
        mode->width = ((n >> 4) & 7) + 1;
        mode->height = (n & 7) + 1;
      }
      return;
    }
    case 'V':
      return PaperCut();
    case 'v':
      if (!Need(3)) return;
      if (Byte(2) == '0') return RasterImage();
      return Unknown(2);
    default:
      return Skip();
  }
}

void PrinterModel::ChineseCommand() {
  if (!Need(2)) return;
  switch (Byte(1)) {
    case '&':
      at_ += 2;
      chineseMode_ = true;
      return;
    case '.':
      at_ += 2;
      chineseMode_ = false;
      return;
    case '!': {
      if (!Need(3)) return;
      const uint8_t n = Byte(2);
      at_ += 3;
      wide_.width = (n & 0x04) ? 2 : 1;
      wide_.height = (n & 0x08) ? 2 : 1;
      wide_.underline = (n & 0x80) ? 1 : 0;
      return;
    }
    case '-':
      if (!Need(3)) return;
      wide_.underline = UnderlineRows(Byte(2), wide_.underline);
      at_ += 3;
      return;
    default:
      return Skip();
  }
}

// DLE DC4 1 m t: a drawer pulse sent in real time.
void PrinterModel::RealTimeCommand() {
  if (Has(3) && Byte(1) == 0x14 && Byte(2) == 1) {
    if (!Need(5)) return;
    at_ += 5;
    return DrawerMark();
  }
  Skip();
}

// ESC D n1 ... nk NUL: stops at n character widths of the moment, rising, at
// most 32. A value that does not rise ends the list and prints as data.
void PrinterModel::SetTabStops() {
  std::vector<int> stops;
  size_t length = 2;
  for (int previous = 0;; ++length) {
    if (!Need(length + 1)) return;
    const uint8_t n = Byte(length);
    if (n == 0) {
      ++length;
      break;
    }
    if (n <= previous || stops.size() == kMaxTabStops) break;
    stops.push_back(n * kNarrowCell * single_.width);
    previous = n;
  }
  at_ += length;
  tabStops_ = std::move(stops);
  defaultTabs_ = false;
}

// ESC * m nL nH: one band of columns in the line buffer. 8-dot modes print
// each dot 3 rows tall, single density 2 columns wide. What passes the right
// edge is dropped, as the printer drops it.
void PrinterModel::BitImage() {
  if (!Need(5)) return;
  const uint8_t m = Byte(2);
  if (m != 0 && m != 1 && m != 32 && m != 33) return Unknown(5);
  const size_t columns = Byte(3) + 256u * Byte(4);
  const size_t columnBytes = m >= 32 ? 3 : 1;
  if (!Need(5 + columns * columnBytes)) return;
  const int dotWidth = (m == 0 || m == 32) ? 2 : 1;
  const int dotHeight = m < 32 ? 3 : 1;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes_.data() + at_ + 5);
  for (size_t column = 0; column < columns; ++column) {
    const int x = x_ + static_cast<int>(column) * dotWidth;
    if (x >= lineDots_) break;
    for (size_t bit = 0; bit < 8 * columnBytes; ++bit) {
      if (((data[column * columnBytes + bit / 8] >> (7 - bit % 8)) & 1) == 0) continue;
      for (int k = 0; k < dotHeight; ++k)
        line_.SetRun(kLineRows - kBandRows + static_cast<int>(bit) * dotHeight + k, x, dotWidth);
    }
  }
  at_ += 5 + columns * columnBytes;
  if (columns == 0) return;
  x_ = static_cast<int>(std::min<size_t>(x_ + columns * dotWidth, lineDots_));
  lineHeight_ = std::max(lineHeight_, kBandRows);
  lineHasData_ = true;
}

// GS v 0 m xL xH yL yH: x bytes by y rows, printed at once and fed past. A
// printer takes it only at the start of a line; alignment applies, print
// modes do not.
void PrinterModel::RasterImage() {
  if (!Need(8)) return;
  const size_t start = at_;
  const uint8_t m = Byte(3);
  const size_t rowBytes = Byte(4) + 256u * Byte(5);
  const size_t rows = Byte(6) + 256u * Byte(7);
  const size_t available = bytes_.size() - at_ - 8;
  const size_t length = rowBytes * rows;
  if (length == 0 || (m > 3 && (m < '0' || m > '3'))) {
    if (!Need(8 + length)) return;
    return Unknown(8 + length);
  }
  if (lineHasData_) {
    if (!Need(8 + length)) return;
    at_ += 8 + length;
    return Ignored(start);
  }
  const int dotWidth = (m & 1) ? 2 : 1;
  const int dotHeight = (m & 2) ? 2 : 1;
  const size_t whole = std::min(rows, available / rowBytes);  // rows wholly there
  const int64_t widthDots = static_cast<int64_t>(rowBytes) * 8 * dotWidth;
  const int used = static_cast<int>(std::min<int64_t>(x_ + widthDots, lineDots_));
  const int left = kPreviewMarginDots + AlignmentOffset(used) + x_;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes_.data() + at_ + 8);
  const size_t room = static_cast<size_t>(std::max(lineDots_ - x_, 0));
  const size_t visibleBytes = std::min(rowBytes, (room + 8 * dotWidth - 1) / (8 * dotWidth));
  for (size_t row = 0; row < whole && !full_; ++row) {
    const int y = y_ + static_cast<int>(row) * dotHeight;
    if (!page_.Grow(y + dotHeight)) Capped();
    for (size_t i = 0; i < visibleBytes; ++i) {
      const uint8_t byte = data[row * rowBytes + i];
      for (int bit = 0; byte != 0 && bit < 8; ++bit) {
        const int x = static_cast<int>(i * 8 + bit) * dotWidth;
        if (((byte >> (7 - bit)) & 1) == 0 || x_ + x >= lineDots_) continue;
        for (int k = 0; k < dotHeight && y + k < page_.height(); ++k)
          page_.SetRun(y + k, left + x, std::min(dotWidth, lineDots_ - x_ - x));
      }
    }
  }
  x_ = 0;
  if (!full_)
    Advance(static_cast<int>(std::min<size_t>(whole * dotHeight, kPreviewMaxHeightDots + 1)));
  if (whole < rows) return Truncated();
  at_ += 8 + length;
}

// GS V m [n]: 0, 1, 48, 49 cut at once; 65, 66 feed n dots first; 97, 98,
// 103, 104 carry an n that moves nothing on paper.
void PrinterModel::PaperCut() {
  if (!Need(3)) return;
  const size_t start = at_;
  const uint8_t m = Byte(2);
  if (m == 0 || m == 1 || m == 48 || m == 49) {
    at_ += 3;
    return Cut(0, start);
  }
  if (m != 65 && m != 66 && m != 97 && m != 98 && m != 103 && m != 104) return Unknown(3);
  if (!Need(4)) return;
  const uint8_t n = Byte(3);
  at_ += 4;
  Cut(m == 65 || m == 66 ? n : 0, start);
}

bool PrinterModel::Need(size_t length) {
  if (Has(length)) return true;
  Truncated();
  return false;
}

void PrinterModel::Skip() {
  if (std::optional<size_t> length = SkippedCommandLength(bytes_, at_)) return Unknown(*length);
  Truncated();
}

}  // namespace vorna::preview
