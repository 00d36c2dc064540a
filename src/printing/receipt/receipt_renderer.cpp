/*
 * Render clears the per-job state and writes the initialize and Chinese-mode commands. It then
 * sends each element by its TagKind to one Render method and ends with the job end and a cut.
 * Every byte passes through MakeRoom, Append, AppendRepeated or AppendText. Of out_, only the
 * first written_ bytes are receipt; the rest is room grown ahead. The first write that would pass
 * outputLimit_ sets overflow_, which then stays set and stops the element loop. Each element
 * applies its attributes to style_ and resets style_ afterwards, so a style never carries over to
 * the next element. The table-cell methods share the row state with Render.
 */
#include "printing/receipt/receipt_renderer.h"

#include <algorithm>
#include <utility>

#include "printing/receipt/raster_bands.h"

namespace vorna {
namespace {

constexpr int kNarrowDots = 12;
constexpr int kWideDots = 24;

constexpr std::string_view kJobEnd = "\n\n\n";
constexpr uint8_t kBandDots = 24;

// The first character, keeping a surrogate pair whole.
size_t FirstCharacterLength(std::u16string_view text) {
  if (text.size() >= 2 && text[0] >= 0xD800 && text[0] < 0xDC00 && text[1] >= 0xDC00 &&
      text[1] < 0xE000)
    return 2;
  return 1;
}

}  // namespace

// Only paper 76 uses tab layout. Paper 80 gets 576 dots; every other width gets 384.
ReceiptRenderer::ReceiptRenderer(int paperWidth, BitmapLoader loadBitmap, ReceiptLog log,
                                 size_t outputLimit)
    : tabLayout_(paperWidth == 76),
      lineDots_(paperWidth == 80 ? 576 : 384),
      loadBitmap_(std::move(loadBitmap)),
      log_(std::move(log)),
      outputLimit_(outputLimit) {}

bool ReceiptRenderer::Render(const std::vector<ReceiptElement>& elements, std::string& output,
                             size_t expectedBytes) {
  // Example: expectedBytes 100 is raised to 256, and the result is then capped at outputLimit_.
  output.assign(std::min(std::max(expectedBytes, size_t{256}), outputLimit_), '\0');
  out_ = &output;
  written_ = 0;
  overflow_ = false;
  style_ = ElementStyle();
  columnStart_ = 0;
  // A row left open by an earlier job must not continue its first cell into this one.
  continuation_ = {};
  pieces_.clear();

  Append(escpos::kInitialize);
  Append(escpos::kChineseMode);
  for (const ReceiptElement& element : elements) {
    // Once overflow_ is set, MakeRoom refuses every write, so the remaining elements would only
    // waste time.
    if (overflow_) break;
    switch (KindOfTag(element.tag)) {
      case TagKind::kText:
        RenderText(element);
        break;
      case TagKind::kBreak:
        Append("\n");
        break;
      case TagKind::kDividing:
        RenderDividing(element);
        break;
      case TagKind::kJoint:
        RenderJoint(element);
        break;
      case TagKind::kImage:
        // In tab layout, images are dropped without a log entry.
        if (!tabLayout_) RenderImage(element);
        break;
      case TagKind::kFirstCell:
        RenderFirstCell(element);
        break;
      case TagKind::kCell:
        RenderCell(element);
        break;
      case TagKind::kLastCell:
        RenderRowEnd(element);
        break;
      case TagKind::kRowMark:
      case TagKind::kOther:
        break;
    }
  }
  Append(kJobEnd);
  // With overflow_ set, MakeRoom refuses the cut as well, so it is written only on a job that
  // fits.
  if (written_ != 0) Append(escpos::kCut);
  out_ = nullptr;
  if (overflow_) {
    output.clear();
    return false;
  }
  // Cuts off the unused room left by Grow, so output holds exactly the receipt.
  output.resize(written_);
  return true;
}

void ReceiptRenderer::RenderText(const ReceiptElement& element) {
  // Empty text prints nothing, not even a line break, and leaves the style untouched.
  if (element.content.empty()) return;
  ApplyAttributesOf(element);
  Append(escpos::Align(style_.alignment));
  EmitStyle();
  AppendText(element.content);
  Append("\n");
  ResetStyle();
}

void ReceiptRenderer::RenderDividing(const ReceiptElement& element) {
  ApplyAttributesOf(element);
  Append(escpos::Align(style_.alignment));
  EmitStyle();
  std::string fill = "-";
  // There is one fill per narrow place: 384 / 12 = 32, or 576 / 12 = 48. Double width halves this.
  int64_t count = lineDots_ / kNarrowDots;
  if (count <= 0) count = 32;
  if (style_.DoubleWidth()) count /= 2;
  const std::u16string_view trimmed = TrimSpaces(element.content);
  if (!trimmed.empty()) {
    // Only the first character of the trimmed content is used as the fill. An empty conversion
    // keeps "-".
    std::string first = WideToPrinterText(trimmed.substr(0, FirstCharacterLength(trimmed)));
    if (!first.empty()) fill = first;
    // A wide fill character is kept whole (its first byte alone would print
    // garbage) and takes two narrow places.
    if (first.size() > 1) count /= 2;
  }
  AppendRepeated(fill, count);
  Append("\n");
  ResetStyle();
}

void ReceiptRenderer::RenderJoint(const ReceiptElement& element) {
  const std::u16string_view content = element.content;
  // The first character is the fill and the rest is the text, so one unit cannot hold both.
  if (content.size() < 2) {
    log_(u"  joint标签没有写明占位符");
    return;
  }
  ApplyAttributesOf(element);
  Append(escpos::Align(style_.alignment));
  const bool doubleWidth = style_.DoubleWidth();
  EmitStyle();

  const size_t fillLength = FirstCharacterLength(content);
  const std::u16string_view text = content.substr(fillLength);
  int64_t narrow = 0;
  for (char16_t c : text) narrow += c < 128 ? 1 : 0;
  const int64_t textDots =
      (static_cast<int64_t>(text.size()) - narrow) * kWideDots + narrow * kNarrowDots;

  const std::string fill = WideToPrinterText(content.substr(0, fillLength));
  // Example: 384 dots, fill "-", text "Total" (5 × 12 = 60 dots). That leaves 324, and 324 / 12 /
  // 2 = 13 dashes on each side.
  int64_t remaining = doubleWidth ? lineDots_ - 2 * textDots : lineDots_ - textDots;
  int64_t fillDots = doubleWidth ? kWideDots : kNarrowDots;
  if (fill.size() > 1) fillDots *= 2;  // wide fill character, kept whole
  // The fill count is made even and split between the two sides.
  const int64_t perSide = remaining / fillDots / 2;

  // If the text is wider than the line, remaining is negative and no fill is printed.
  if (perSide > 0) AppendRepeated(fill, perSide);
  AppendText(text);
  if (perSide > 0) AppendRepeated(fill, perSide);
  Append("\n");
  ResetStyle();
}

void ReceiptRenderer::RenderImage(const ReceiptElement& element) {
  const std::u16string_view source = TrimSpaces(element.content);
  if (source.empty()) return;
  ApplyAttributesOf(element);
  Append(escpos::Align(style_.alignment));
  Append(escpos::LineSpacing(kBandDots));
  std::optional<MonoBitmap> bitmap =
      loadBitmap_ ? loadBitmap_(std::u16string(source)) : std::nullopt;
  if (!bitmap) {
    log_(u"  打开打印图片失败");
    // Undo the line spacing and the style so the rest of the receipt is not
    // printed tighter or in the picture's alignment.
    Append(escpos::kDefaultLineSpacing);
    ResetStyle();
    return;
  }
  const size_t bands = RasterBandsSize(bitmap->width, bitmap->height);
  // On overflow this returns without restoring spacing or style, since the whole output is
  // discarded anyway.
  if (!MakeRoom(bands)) return;
  // The bands are written straight into the room MakeRoom secured, and written_ then advances by
  // exactly the computed size.
  WriteRasterBands({bitmap->black.data(), bitmap->width, bitmap->height, bitmap->width, 1, 1},
                   out_->data() + written_);
  written_ += bands;
  Append(escpos::kDefaultLineSpacing);
  Append("\n");
  ResetStyle();
}

// Example: "ab中" gives 12 + 12 + 24 = 48 dots, or 96 under double width. A surrogate pair counts
// as two wide units.
int64_t ReceiptRenderer::TextDots(std::u16string_view text) const {
  int64_t dots = 0;
  for (char16_t c : text) dots += c < 128 ? kNarrowDots : kWideDots;
  return style_.DoubleWidth() ? dots * 2 : dots;
}

void ReceiptRenderer::EmitStyle() {
  Append(escpos::ChinesePrintMode(style_.ChineseModeByte()) +
         escpos::PrintMode(style_.PrintModeByte()));
}

void ReceiptRenderer::FillSpaces(int64_t dots) {
  // Leftover dots are dropped: 30 dots give 2 spaces, and anything under 12 gives none.
  if (dots < kNarrowDots) return;
  // Spaces are single width whatever the cell's style, which comes back after.
  const auto plain = escpos::PrintMode(0);
  const auto restore = escpos::PrintMode(style_.PrintModeByte());
  const int64_t spaces = dots / kNarrowDots;
  // The count is checked against the limit before any size_t arithmetic, so the sum cannot wrap.
  if (static_cast<uint64_t>(spaces) > outputLimit_ ||
      !MakeRoom(plain.bytes.size() + static_cast<size_t>(spaces) + restore.bytes.size())) {
    overflow_ = true;
    return;
  }
  char* at = out_->data() + written_;
  std::memcpy(at, plain.bytes.data(), plain.bytes.size());
  at += plain.bytes.size();
  std::memset(at, ' ', static_cast<size_t>(spaces));
  at += spaces;
  std::memcpy(at, restore.bytes.data(), restore.bytes.size());
  written_ += plain.bytes.size() + static_cast<size_t>(spaces) + restore.bytes.size();
}

void ReceiptRenderer::TabTo(int64_t dots) {
  // The tab stop is dots / 12, truncated. Print mode is 0 around the tab, and the cell's mode is
  // restored after it.
  Append(escpos::PrintMode(0) + escpos::TabStop(static_cast<uint8_t>(dots / kNarrowDots)) +
         escpos::kTab + escpos::PrintMode(style_.PrintModeByte()));
}

void ReceiptRenderer::Grow(size_t bytes) {
  // Twice the size, but not past the limit unless this piece needs it.
  out_->resize(std::max(written_ + bytes, std::min(out_->size() * 2, outputLimit_)));
}

void ReceiptRenderer::AppendRepeated(std::string_view unit, int64_t count) {
  if (count <= 0 || unit.empty()) return;
  // Comparing by division keeps count × unit.size() from overflowing.
  if (static_cast<uint64_t>(count) > (outputLimit_ - written_) / unit.size()) {
    overflow_ = true;
    return;
  }
  const size_t bytes = static_cast<size_t>(count) * unit.size();
  if (!MakeRoom(bytes)) return;
  char* at = out_->data() + written_;
  if (unit.size() == 1) {
    std::memset(at, unit[0], bytes);
  } else {
    for (int64_t i = 0; i < count; ++i, at += unit.size())
      std::memcpy(at, unit.data(), unit.size());
  }
  written_ += bytes;
}

void ReceiptRenderer::AppendText(std::u16string_view text) {
  if (overflow_) return;
  // Room for the longest conversion; the limit applies to what it really took.
  const size_t room = kPrinterBytesPerUnit * text.size();
  if (room > out_->size() - written_) Grow(room);
  written_ += text_.Write(text, out_->data() + written_);
  if (written_ > outputLimit_) overflow_ = true;
}

}  // namespace vorna
