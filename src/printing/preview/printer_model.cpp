#include "printing/preview/printer_model.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "printing/preview/command_lengths.h"

namespace vorna::preview {
namespace {

constexpr uint8_t kDle = 0x10, kEsc = 0x1B, kFs = 0x1C, kGs = 0x1D;

// ESC 2 on 203-dpi printers: 3.75 mm.
constexpr int kDefaultLineSpacing = 30;
// ESC @ leaves a tab stop every 8 characters of 12 dots.
constexpr int kDefaultTabDots = 8 * kNarrowCell;
constexpr size_t kMaxTabStops = 32;
// Characters up to 8 times their height stand on the bottom row.
constexpr int kLineRows = 8 * kCellRows;
constexpr int kBandRows = 24;
// A cut: a dashed line across the paper in a strip of its own.
constexpr int kCutStripDots = 8;
constexpr int kDashDots = 6, kDashGapDots = 4;
// A drawer pulse: a small block in the right margin beside the line it came with.
constexpr int kDrawerMarkWidth = 8, kDrawerMarkHeight = 12, kDrawerMarkTop = 4;

// ESC - n and FS - n: 0-2 rows, also written as the digits '0'-'2'.
int UnderlineRows(uint8_t n, int current) {
  const int rows = n >= '0' ? n - '0' : n;
  return rows >= 0 && rows <= 2 ? rows : current;
}

}  // namespace

PrinterModel::PrinterModel(int lineDots)
    : lineDots_(lineDots),
      page_(lineDots + 2 * kPreviewMarginDots, kPreviewMaxHeightDots),
      line_(lineDots, kLineRows) {
  line_.Grow(kLineRows);
  Reset();
}

bool PrinterModel::Feed(std::string_view bytes) {
  ++report_.jobs;
  bytes_ = bytes;
  at_ = 0;
  while (at_ < bytes_.size() && !full_) Step();
  return !full_;
}

ReceiptPicture PrinterModel::TakePicture() {
  report_.lineLeftUnprinted = lineHasData_ && !full_;
  page_.Grow(std::max(y_, 1));
  ReceiptPicture picture;
  picture.width = page_.width();
  picture.height = page_.height();
  picture.printLeft = kPreviewMarginDots;
  picture.printWidth = lineDots_;
  picture.stride = page_.stride();
  picture.dots = page_.Take();
  picture.report = report_;
  return picture;
}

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

void PrinterModel::Place(const Glyph& glyph, const CharacterMode& mode) {
  const int cell = glyph.width * mode.width;
  // A character that does not fit prints the line and starts the next one.
  if (x_ + cell > lineDots_ && x_ > 0) {
    PrintLine(lineSpacing_);
    if (full_) return;
  }
  const int height = kCellRows * mode.height;
  const int top = kLineRows - height;
  // Emphasis strikes each dot again one dot to the right.
  const int emphasis = emphasized_ ? 1 : 0;
  for (int row = 0; row < kCellRows; ++row) {
    uint32_t mask = glyph.rows[static_cast<size_t>(row)];
    while (mask != 0) {
      const int from = std::countr_zero(mask);
      const int run = std::countr_one(mask >> from);
      mask &= ~(((1u << run) - 1) << from);
      for (int k = 0; k < mode.height; ++k)
        line_.SetRun(top + row * mode.height + k, x_ + from * mode.width,
                     run * mode.width + emphasis);
    }
  }
  for (int k = 0; k < mode.underline; ++k) line_.SetRun(kLineRows - 1 - k, x_, cell);
  x_ += cell;
  lineHeight_ = std::max(lineHeight_, height);
  lineHasData_ = true;
}

void PrinterModel::Tab() {
  int next = -1;
  if (defaultTabs_) {
    next = (x_ / kDefaultTabDots + 1) * kDefaultTabDots;
  } else {
    auto stop = std::upper_bound(tabStops_.begin(), tabStops_.end(), x_);
    if (stop != tabStops_.end()) next = *stop;
  }
  // No stop ahead: the tab is ignored. One past the line: the next character wraps.
  if (next >= 0) x_ = std::min(next, lineDots_);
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
  const size_t whole = rowBytes == 0 ? rows : std::min(rows, available / rowBytes);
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

void PrinterModel::PrintLine(int feedDots) {
  const int height = lineHasData_ ? lineHeight_ : 0;
  if (height > 0) {
    const int offset = kPreviewMarginDots + AlignmentOffset(std::min(x_, lineDots_));
    const bool fits = page_.Grow(y_ + height);
    for (int row = 0; row < height; ++row) {
      const int source = kLineRows - height + row;
      if (y_ + row < page_.height())
        page_.OrRow(y_ + row, line_.Row(source), line_.stride(), offset);
      line_.ClearRow(source);
    }
    if (!fits) Capped();
  }
  x_ = 0;
  lineHeight_ = 0;
  lineHasData_ = false;
  // The head prints a dot row per step of feed, so a line takes at least its height.
  Advance(std::max(feedDots, height));
}

// A printer cuts only at the start of a line.
void PrinterModel::Cut(int feedDots, size_t start) {
  if (lineHasData_) return Ignored(start);
  Advance(feedDots);
  if (full_) return;
  if (!page_.Grow(y_ + kCutStripDots)) return Capped();
  for (int x = 0; x < page_.width(); x += kDashDots + kDashGapDots) {
    page_.SetRun(y_ + kCutStripDots / 2 - 1, x, kDashDots);
    page_.SetRun(y_ + kCutStripDots / 2, x, kDashDots);
  }
  Advance(kCutStripDots);
}

void PrinterModel::DrawerMark() {
  const int top = y_ + kDrawerMarkTop;
  const bool fits = page_.Grow(top + kDrawerMarkHeight);
  for (int y = top; y < top + kDrawerMarkHeight && y < page_.height(); ++y)
    page_.SetRun(y, kPreviewMarginDots + lineDots_ + (kPreviewMarginDots - kDrawerMarkWidth) / 2,
                 kDrawerMarkWidth);
  if (!fits) Capped();
}

void PrinterModel::Reset() {
  ClearLine();
  single_ = CharacterMode();
  wide_ = CharacterMode();
  emphasized_ = false;
  alignment_ = 0;
  lineSpacing_ = kDefaultLineSpacing;
  defaultTabs_ = true;
  tabStops_.clear();
}

// ESC @ throws away what the line buffer holds.
void PrinterModel::ClearLine() {
  for (int row = kLineRows - lineHeight_; row < kLineRows; ++row) line_.ClearRow(row);
  x_ = 0;
  lineHeight_ = 0;
  lineHasData_ = false;
}

void PrinterModel::Advance(int dots) {
  if (dots > kPreviewMaxHeightDots - y_) {
    y_ = kPreviewMaxHeightDots;
    return Capped();
  }
  y_ += dots;
}

int PrinterModel::AlignmentOffset(int usedDots) const {
  if (alignment_ == 1) return (lineDots_ - usedDots) / 2;
  if (alignment_ == 2) return lineDots_ - usedDots;
  return 0;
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

void PrinterModel::Unknown(size_t length) {
  if (report_.unknownCommands++ == 0)
    report_.firstUnknown = {report_.jobs, static_cast<int64_t>(at_)};
  at_ += length;
}

void PrinterModel::Ignored(size_t start) {
  if (report_.ignoredCommands++ == 0)
    report_.firstIgnored = {report_.jobs, static_cast<int64_t>(start)};
}

// The rest of the job is the unfinished command's; nothing of it prints.
void PrinterModel::Truncated() {
  if (report_.truncatedCommands++ == 0)
    report_.firstTruncated = {report_.jobs, static_cast<int64_t>(at_)};
  at_ = bytes_.size();
}

void PrinterModel::Capped() {
  full_ = true;
  report_.heightCapped = true;
}

}  // namespace vorna::preview
