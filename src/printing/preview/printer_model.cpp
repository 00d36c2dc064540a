#include "printing/preview/printer_model.h"

#include <algorithm>
#include <bit>

namespace vorna::preview {
namespace {

// ESC @ leaves a tab stop every 8 characters of 12 dots.
constexpr int kDefaultTabDots = 8 * kNarrowCell;
// A cut: a dashed line across the paper in a strip of its own.
constexpr int kCutStripDots = 8;
constexpr int kDashDots = 6, kDashGapDots = 4;
// A drawer pulse: a small block in the right margin beside the line it came with.
constexpr int kDrawerMarkWidth = 8, kDrawerMarkHeight = 12, kDrawerMarkTop = 4;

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
