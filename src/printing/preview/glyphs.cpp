#include "printing/preview/glyphs.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "config/text_encoding.h"

namespace vorna::preview {
namespace {

template <typename T, void (*Free)(T*)>
struct Release {
  void operator()(T* pointer) const { Free(pointer); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Release<T, Free>>;

struct ObjectRelease {
  void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using Object = std::unique_ptr<T, ObjectRelease>;

using Surface = Owned<cairo_surface_t, cairo_surface_destroy>;
using Cairo = Owned<cairo_t, cairo_destroy>;
using FontOptions = Owned<cairo_font_options_t, cairo_font_options_destroy>;
using FontDescription = Owned<PangoFontDescription, pango_font_description_free>;

// A monospaced CJK face first: its Latin letters are half as wide as its
// ideographs, as on the printer. WenQuanYi Micro Hei Mono comes with
// fonts-wqy-microhei, which scripts/install-deps.sh installs.
constexpr char kFamilies[] =
    "WenQuanYi Micro Hei Mono,Noto Sans Mono CJK SC,Noto Sans CJK SC,monospace";
// The printer's own default code table outside Chinese mode.
constexpr char kSingleByteTable[] = "IBM437";

constexpr int kScratchWidth = 32;  // wider than any cell

struct Extents {
  PangoRectangle ink;
  PangoRectangle logical;
  int baseline = 0;
};

// Draws characters into a scratch A8 surface without antialiasing, so each
// pixel comes out fully black or white, like a dot of the print head.
class GlyphPainter {
 public:
  GlyphPainter()
      : fontMap_(pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT)),
        scratch_(cairo_image_surface_create(CAIRO_FORMAT_A8, kScratchWidth, kCellRows)),
        cairo_(cairo_create(scratch_.get())) {
    // Null without the fontconfig back end; every glyph is then a box.
    if (!fontMap_) return;
    context_.reset(pango_font_map_create_context(fontMap_.get()));
    FontOptions options(cairo_font_options_create());
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context_.get(), options.get());
    layout_.reset(pango_layout_new(context_.get()));
    ChooseMetrics();
  }

  bool usable() const { return layout_ != nullptr; }

  Glyph Paint(const std::string& utf8, int cellWidth) {
    const bool wide = cellWidth == kWideCell;
    Extents extents = Measure(utf8, wide ? wide_.get() : narrow_.get());
    const int dx = (cellWidth - extents.logical.width) / 2 - extents.logical.x;
    cairo_t* cr = cairo_.get();
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_move_to(cr, dx, wide ? wideDy_ : narrowDy_);
    pango_cairo_show_layout(cr, layout_.get());
    cairo_surface_flush(scratch_.get());
    const unsigned char* pixels = cairo_image_surface_get_data(scratch_.get());
    const int stride = cairo_image_surface_get_stride(scratch_.get());
    Glyph glyph;
    glyph.width = cellWidth;
    for (int y = 0; y < kCellRows; ++y)
      for (int x = 0; x < cellWidth; ++x)
        if (pixels[y * stride + x] > 127) glyph.rows[static_cast<size_t>(y)] |= 1u << x;
    return glyph;
  }

 private:
  FontDescription Description(int pixels) const {
    FontDescription description(pango_font_description_from_string(kFamilies));
    pango_font_description_set_absolute_size(description.get(), pixels * PANGO_SCALE);
    return description;
  }

  Extents Measure(const std::string& utf8, const PangoFontDescription* description) {
    pango_layout_set_font_description(layout_.get(), description);
    pango_layout_set_text(layout_.get(), utf8.data(), static_cast<int>(utf8.size()));
    Extents extents;
    pango_layout_get_pixel_extents(layout_.get(), &extents.ink, &extents.logical);
    extents.baseline = pango_layout_get_baseline(layout_.get()) / PANGO_SCALE;
    return extents;
  }

  // Ideographs at 24 pixels, centred in the 24 rows; Latin letters at the
  // largest size whose advance fits 12 dots and whose ink fits 23 rows (the
  // bottom row is the underline's), standing on the ideographs' baseline
  // unless their descenders would leave the cell.
  void ChooseMetrics() {
    wide_ = Description(kWideCell);
    const Extents ideograph = Measure("\xE5\x9B\xBD", wide_.get());  // 国
    wideDy_ = (kCellRows - ideograph.ink.height) / 2 - ideograph.ink.y;
    const int baseline = ideograph.baseline + wideDy_;

    const char kTall[] = "Hgjpqy|";
    const Extents reference = Measure("M", wide_.get());
    const Extents tall = Measure(kTall, wide_.get());
    int size = kWideCell;
    if (reference.logical.width > 0 && tall.ink.height > 0)
      size = std::min({size, kWideCell * kNarrowCell / reference.logical.width,
                       kWideCell * (kCellRows - 1) / tall.ink.height});
    Extents letters;
    for (size = std::max(size, 8);; --size) {
      narrow_ = Description(size);
      letters = Measure(kTall, narrow_.get());
      const bool fits = Measure("M", narrow_.get()).logical.width <= kNarrowCell &&
                        letters.ink.height <= kCellRows - 1;
      if (fits || size == 8) break;
    }
    const int descent = letters.ink.y + letters.ink.height - letters.baseline;
    narrowDy_ = std::min(baseline, kCellRows - 1 - descent) - letters.baseline;
    narrowDy_ = std::max(narrowDy_, -letters.ink.y);
  }

  Object<PangoFontMap> fontMap_;
  Object<PangoContext> context_;
  Object<PangoLayout> layout_;
  Surface scratch_;
  Cairo cairo_;
  FontDescription wide_, narrow_;
  int wideDy_ = 0, narrowDy_ = 0;
};

Glyph Box(int cellWidth) {
  Glyph glyph;
  glyph.width = cellWidth;
  const uint32_t side = (1u << 2) | (1u << (cellWidth - 3));
  const uint32_t full = ((1u << (cellWidth - 4)) - 1) << 2;
  for (int y = 2; y <= 21; ++y)
    glyph.rows[static_cast<size_t>(y)] = (y == 2 || y == 21) ? full : side;
  return glyph;
}

// One character of UTF-16 as UTF-8; empty when it is not one printable one.
std::string Printable(const std::u16string& text) {
  if (text.size() != 1 || text[0] < 0x20 || (text[0] >= 0x7F && text[0] < 0xA0)) return {};
  return Utf16ToUtf8(text);
}

class GlyphCache {
 public:
  const Glyph& Get(uint32_t key, int cellWidth, std::string_view bytes, const char* charset) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = glyphs_.find(key);
    if (found != glyphs_.end()) return found->second;
    if (!painter_) painter_ = std::make_unique<GlyphPainter>();
    const std::string text =
        charset ? Printable(CharsetToWide(bytes, charset)) : std::string(bytes);
    Glyph glyph;
    glyph.width = cellWidth;
    if (!text.empty()) {
      glyph = painter_->usable() ? painter_->Paint(text, cellWidth) : Box(cellWidth);
    } else if (cellWidth == kWideCell) {
      // A pair GBK has no character for: the box says something was there.
      // Control codes of the single-byte table print nothing.
      glyph = Box(cellWidth);
    }
    return glyphs_.emplace(key, glyph).first->second;
  }

 private:
  std::mutex lock_;
  std::unique_ptr<GlyphPainter> painter_;  // made by the first glyph drawn
  // Never emptied: at most 256 single bytes and 23940 GBK pairs, 100 bytes each.
  std::unordered_map<uint32_t, Glyph> glyphs_;
};

GlyphCache& Cache() {
  static GlyphCache cache;
  return cache;
}

}  // namespace

const Glyph& SingleByteGlyph(uint8_t byte) {
  const char text[] = {static_cast<char>(byte)};
  const bool ascii = byte >= 0x20 && byte < 0x7F;
  return Cache().Get(byte, kNarrowCell, std::string_view(text, 1),
                     ascii ? nullptr : kSingleByteTable);
}

const Glyph& GbkGlyph(uint8_t lead, uint8_t trail) {
  const char text[] = {static_cast<char>(lead), static_cast<char>(trail)};
  return Cache().Get(0x10000u | (uint32_t{lead} << 8) | trail, kWideCell, std::string_view(text, 2),
                     kGbkCharset);
}

}  // namespace vorna::preview

#if defined(__SANITIZE_ADDRESS__)
#define VORNA_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORNA_LEAK_CHECKED 1
#endif
#endif
#ifdef VORNA_LEAK_CHECKED
// Fontconfig loses a few bytes while it parses its configuration, once per
// process; every program that draws text would fail the leak check for it,
// and tools that say it on standard error would garble what they report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
