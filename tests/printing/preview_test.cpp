// Receipt pictures drawn from printer bytes: dots exactly where the bytes put
// them (bit images, rasters, a dithered template image, line spacing,
// alignment, tab stops), and the shapes of text where the font decides.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "picture_checks.h"
#include "printing/escpos.h"
#include "printing/receipt_image_step.h"
#include "program_dir_test.h"
#include "test_server.h"

namespace vorna {
namespace {

using namespace picture_test;
using receipt_test::Block;
using receipt_test::Bytes;
using receipt_test::Gbk;

// Prefixes the initialize command, so each picture starts from a reset printer state.
std::string Job(const std::string& body) { return std::string(escpos::kInitialize) + body; }
// Sets the printer code page to GBK as a side effect, then returns Gbk's bytes for the UTF-8 text.
std::string Text(const char* utf8) {
  SetPrinterCodePage(kCodePageGbk);
  return Gbk(utf8);
}
// Copies an escpos constant into a std::string, so it can be joined with + to other strings.
std::string Command(std::string_view command) { return std::string(command); }

// An irregular pattern, so a dot out of place cannot hide.
bool PatternDot(int x, int y) { return (x * 7 + y * 3) % 5 == 0 || x == y; }

// Dots of the `width` x `height` area at (left, top) that differ from `dot`.
int Mismatches(const ReceiptPicture& picture, int left, int top, int width, int height,
               const std::function<bool(int, int)>& dot) {
  // `dot` is asked in area-local coordinates (0,0 at left, top), while Ink is asked in picture
  // coordinates.
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) wrong += picture.Ink(left + x, top + y) != dot(x, y) ? 1 : 0;
  return wrong;
}

// '1' centres and '2' right-aligns; any other value aligns left. Integer division floors, so
// lineDots 384 and width 100 centred give 142.
int Aligned(char alignment, int lineDots, int width) {
  return alignment == '1' ? (lineDots - width) / 2 : alignment == '2' ? lineDots - width : 0;
}

TEST(ReceiptPicture, BitImageBandsPutEachDotInPlace) {
  struct Case {
    uint8_t mode;  // ESC * m
    int dotWidth, dotHeight;
    char alignment;
  } cases[] = {{33, 1, 1, '0'}, {33, 1, 1, '1'}, {32, 2, 1, '2'}, {1, 1, 3, '0'}, {0, 2, 3, '1'}};
  constexpr int kColumns = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << " alignment " << c.alignment);
    // Modes 32 and up read 24 rows per column as 3 bytes. Lower modes read 8 rows per column as 1
    // byte.
    const int sourceRows = c.mode >= 32 ? 24 : 8;
    // Mode 33 uses the renderer's own band helper. The other modes are built by hand with 50
    // columns as nL and 0 as nH.
    std::string band = c.mode == 33 ? Command(escpos::RasterBand24(kColumns))
                                    : Bytes({0x1B, '*', c.mode, kColumns, 0});
    for (int x = 0; x < kColumns; ++x)
      for (int byte = 0; byte < sourceRows / 8; ++byte) {
        uint8_t value = 0;
        for (int bit = 0; bit < 8; ++bit)
          if (PatternDot(x, byte * 8 + bit)) value |= static_cast<uint8_t>(0x80 >> bit);
        band.push_back(static_cast<char>(value));
      }
    // With a line spacing of 24, the band's line feeds exactly its own height, which is why the
    // picture is 24 rows high.
    const ReceiptPicture picture = DrawReceipt(
        Job(Command(escpos::Align(c.alignment)) + Command(escpos::LineSpacing(24)) + band + "\n"),
        58);
    // For example, mode 32 stretches 50 columns to 100 dots. 384 below is the 58 mm print line.
    const int width = kColumns * c.dotWidth;
    const int left = picture.printLeft + Aligned(c.alignment, 384, width);
    // Each source dot becomes a dotWidth × dotHeight block. Under mode 1, the 8 source rows fill
    // all 24 picture rows.
    auto dot = [&](int x, int y) { return PatternDot(x / c.dotWidth, y / c.dotHeight); };
    // Only the first 24 rows are compared. The ink count below rules out stray dots elsewhere.
    EXPECT_EQ(Mismatches(picture, left, 0, width, 24, dot), 0);
    int expected = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < width; ++x) expected += dot(x, y) ? 1 : 0;
    EXPECT_EQ(InkCount(picture), expected);  // and nothing anywhere else
    EXPECT_EQ(picture.height, 24);
    EXPECT_TRUE(picture.report.Clean()) << DescribeReport(picture.report);
  }
}

TEST(ReceiptPicture, RasterImagePutsEachDotInPlaceAndFeedsPastIt) {
  struct Case {
    uint8_t mode;  // GS v 0 m
    int dotWidth, dotHeight;
    char alignment;
  } cases[] = {{0, 1, 1, '0'}, {'0', 1, 1, '2'}, {1, 2, 1, '0'}, {2, 1, 2, '1'}, {'3', 2, 2, '0'}};
  constexpr int kRowBytes = 3, kRows = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << " alignment " << c.alignment);
    // 3 bytes per row make 24 dots, over 10 rows.
    std::string raster = Bytes({0x1D, 'v', '0', c.mode, kRowBytes, 0, kRows, 0});
    for (int y = 0; y < kRows; ++y)
      for (int byte = 0; byte < kRowBytes; ++byte) {
        uint8_t value = 0;
        for (int bit = 0; bit < 8; ++bit)
          if (PatternDot(byte * 8 + bit, y)) value |= static_cast<uint8_t>(0x80 >> bit);
        raster.push_back(static_cast<char>(value));
      }
    const ReceiptPicture picture =
        DrawReceipt(Job(Command(escpos::Align(c.alignment)) + raster + "A\n"), 58);
    // For example, mode '3' with a 2 × 2 dot draws 48 × 20 dots.
    const int width = kRowBytes * 8 * c.dotWidth, height = kRows * c.dotHeight;
    const int left = picture.printLeft + Aligned(c.alignment, 384, width);
    EXPECT_EQ(Mismatches(picture, left, 0, width, height,
                         [&](int x, int y) { return PatternDot(x / c.dotWidth, y / c.dotHeight); }),
              0);
    // The text after it has a line of its own right below it.
    EXPECT_GT(InkCount(picture, PrintRows(picture, height, height + 24)), 0);
    // The raster's own rows, then the text line's default 30-dot advance.
    EXPECT_EQ(picture.height, height + 30);
  }
  // After text on the same line a printer ignores it.
  const std::string raster = Bytes({0x1D, 'v', '0', 0, 1, 0, 2, 0, 0xFF, 0xFF});
  const ReceiptPicture late = DrawReceipt(Job("AB" + raster + "\n"), 58);
  EXPECT_EQ(late.report.ignoredCommands, 1);
  // The ink must end where "AB" alone ends, so the raster added nothing to the line.
  EXPECT_EQ(InkBox(late).right - late.printLeft,
            InkBox(DrawReceipt(Job("AB\n"), 58)).right - late.printLeft);
  // Only the text line's 30 rows are fed; the ignored raster fed none.
  EXPECT_EQ(late.height, 30);
}

// The image step of a real print job (download, scale, dither, BMP) feeding
// the renderer's bands: the picture shows the dithered dots, every one.
class TemplateImagePicture : public test::ProgramDirTest {};

TEST_F(TemplateImagePicture, ComesBackAsTheDitheredBits) {
  test::TestServer server;
  // The logo is served from a local test server, so the real download step runs.
  server.Http().Get("/logo.png", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        test::ReadFileBytes(std::string(VORNA_SOURCE_DIR) + "/tests/print_jobs/fixtures/logo.png"),
        "image/png");
  });
  server.Start();
  SetPrinterCodePage(kCodePageGbk);
  ReceiptRenderOptions options;
  options.paperWidth = 58;
  // The preparer that downloads, scales and dithers the image, then writes the BMP read back
  // below.
  options.prepareImage = DownloadingImagePreparer();
  options.log = [](const std::u16string&) {};
  const RenderedReceipt receipt =
      RenderReceipt(Utf8ToUtf16(Block("img middle w50", server.Origin() + "/logo.png")), options);
  ASSERT_EQ(receipt.result, kPrintOk);
  // w50 of the 200 x 100 logo: 192 x 96 dots, centred.
  const std::optional<MonoBitmap> dithered = ReadBmpFile(dir_ / "logo19296.bmp");
  ASSERT_TRUE(dithered);
  ASSERT_EQ(dithered->width, 192);
  ASSERT_EQ(dithered->height, 96);
  int black = 0;
  for (uint8_t dot : dithered->black) black += dot;
  // A blank dithered image would make the dot checks below pass trivially.
  ASSERT_GT(black, 0);

  const ReceiptPicture picture = DrawReceipt(receipt.bytes, 58);
  // A centred 192-dot image on the 384-dot print line starts at (384 − 192) / 2 = 96.
  EXPECT_EQ(Mismatches(picture, picture.printLeft + 96, 0, 192, 96,
                       [&](int x, int y) { return dithered->IsBlack(x, y); }),
            0);
  // Five bands of 24 rows (the last one blank), then nothing but the cut.
  EXPECT_EQ(InkCount(picture, PrintRows(picture, 0, 120)), black);
}

// Prints "A", ends the line with the case's feed, then prints a second "A". The gap between the
// two lines' ink must be the case's advance.
TEST(ReceiptPicture, LineSpacingMovesTheNextLine) {
  struct Case {
    std::string spacing;  // set before the first line
    std::string feed;     // ends the first line
    int advance;
  } cases[] = {
      {"", "\n", 30},
      {Command(escpos::LineSpacing(40)), "\n", 40},
      {Command(escpos::LineSpacing(100)), "\n", 100},
      {Command(escpos::LineSpacing(255)), "\n", 255},
      {Command(escpos::LineSpacing(80)) + Command(escpos::kDefaultLineSpacing), "\n", 30},
      // Never less than the line's own height: the head prints while it feeds.
      {Command(escpos::LineSpacing(10)), "\n", 24},
      {"", Bytes({0x1B, 'J', 50}), 50},  // ESC J n
      {"", Bytes({0x1B, 'd', 3}), 90},   // ESC d n: n lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(receipt_test::Hex(c.spacing + c.feed));
    const ReceiptPicture picture = DrawReceipt(Job(c.spacing + "A" + c.feed + "A\n"), 58);
    // The second line is looked for only in the 24 rows starting at the expected advance. A wrong
    // advance therefore finds no ink, or ink at another top.
    const Area first = InkBox(picture, PrintRows(picture, 0, 24));
    const Area second = InkBox(picture, PrintRows(picture, c.advance, c.advance + 24));
    EXPECT_EQ(second.top - first.top, c.advance);
    EXPECT_EQ(second.left, first.left);
  }
}

// Ten characters of 12 dots span 120 dots. Centred on 58 mm gives (384 − 120) / 2 = 132, on 80 mm
// (576 − 120) / 2 = 228. Right-aligned gives 264 and 456.
TEST(ReceiptPicture, AlignmentMovesATenCharacterLine) {
  struct Case {
    int paper;
    char alignment;
    int column;  // of the first character, from the print line's left edge
  } cases[] = {{58, '0', 0},   {58, '1', 132}, {58, '2', 264}, {80, '1', 228},
               {80, '2', 456}, {76, '2', 264}, {58, 2, 264}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.paper << " mm, alignment " << int{c.alignment});
    const ReceiptPicture picture =
        DrawReceipt(Job(Command(escpos::Align(c.alignment)) + "0123456789\n"), c.paper);
    EXPECT_EQ(picture.width, PreviewLineDots(c.paper) + 2 * kPreviewMarginDots);
    const Area box = InkBox(picture);
    // The first glyph's ink must start within the first 12-dot cell, and the last glyph's ink must
    // end within the last cell.
    EXPECT_GE(box.left - picture.printLeft, c.column);
    EXPECT_LT(box.left - picture.printLeft, c.column + 12);
    EXPECT_LE(box.right - picture.printLeft, c.column + 120);
    EXPECT_GT(box.right - picture.printLeft, c.column + 108);
  }
}

TEST(ReceiptPicture, TabStopsPlaceTheCellsOfATableRow) {
  // Paper 76: the renderer places cells with one ESC D stop each.
  SetPrinterCodePage(kCodePageGbk);
  const std::string row =
      Block("td w50", "AB") + Block("td w20", "CD") + Block("td w30 right", "EF") + Block("tr", "");
  const std::string bytes = RenderReceipt(Utf8ToUtf16(row), 76).bytes;
  // The stops at 16 and 30 characters fall at 16 × 12 = 192 and 30 × 12 = 360 dots, where the
  // spans below expect the second and third cells.
  ASSERT_NE(bytes.find(Command(escpos::TabStop(16))), std::string::npos);
  ASSERT_NE(bytes.find(Command(escpos::TabStop(30))), std::string::npos);
  const ReceiptPicture table = DrawReceipt(bytes, 76);
  struct Span {
    int from, to;
    bool ink;
  } spans[] = {
      {0, 24, true}, {24, 192, false}, {192, 216, true}, {216, 360, false}, {360, 384, true}};
  for (const Span& s : spans) {
    const Area area{table.printLeft + s.from, 0, table.printLeft + s.to, 24};
    EXPECT_EQ(InkCount(table, area) > 0, s.ink) << s.from;
    if (s.ink) {
      // Each cell's ink starts within one character of its span's left edge.
      EXPECT_LT(InkBox(table, area).left - area.left, 12) << s.from;
    }
  }

  struct Case {
    std::string bytes;
    int column;
  } cases[] = {
      {Command(escpos::TabStop(10)) + Command(escpos::kTab) + "X\n", 120},
      {Command(escpos::kTab) + Command(escpos::kTab) + "X\n", 192},  // every 8 characters
      {Bytes({0x1B, 'D', 4, 9, 0}) + "\t\tX\n", 108},
      {Bytes({0x1B, 'D', 0}) + "\tX\n", 0},      // no stops: the tab is ignored
      {Bytes({0x1B, 'D', 5, 3}) + "\tX\n", 60},  // 3 does not rise: it is data again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(receipt_test::Hex(c.bytes));
    const ReceiptPicture picture = DrawReceipt(Job(c.bytes), 58);
    // Measured from the print line's left edge. The tolerance of 12 is one character cell.
    const int left = InkBox(picture).left - picture.printLeft;
    EXPECT_GE(left, c.column);
    EXPECT_LT(left, c.column + 12);
  }
}

TEST(ReceiptPicture, ThirtyTwoCharactersSpanTheLineAndTheNextOneWraps) {
  // 32 characters of 12 dots fill exactly the 384-dot line on 58 mm paper.
  const std::string line = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  const ReceiptPicture picture = DrawReceipt(Job(line + "\n"), 58);
  const Area box = InkBox(picture);
  EXPECT_LT(box.left - picture.printLeft, 12);
  // Ink past 372 lies in the last cell, from 372 to 384.
  EXPECT_GT(box.right - picture.printLeft, 372);
  EXPECT_LE(box.bottom, 24);
  const ReceiptPicture wrapped = DrawReceipt(Job(line + "W\n"), 58);
  // The first line ends exactly where it did without the W, so the 33rd character did not squeeze
  // onto it.
  EXPECT_EQ(InkBox(wrapped, PrintRows(wrapped, 0, 24)).right, box.right);
  // The wrapped line starts at row 30, after the default advance, and holds only the single W.
  const Area next = InkBox(wrapped, PrintRows(wrapped, 30, 54));
  EXPECT_LT(next.left - wrapped.printLeft, 12);
  EXPECT_LE(next.right - wrapped.printLeft, 12);
}

// 16 characters of 24 dots make 384, the whole 58 mm line.
TEST(ReceiptPicture, SixteenChineseCharactersFillTheLineWithInkInEachCell) {
  const std::string line = Text("收银小票打印预览维尔纳便利店合计");
  const ReceiptPicture picture = DrawReceipt(Job(line + "\n"), 58);
  // Each 24-dot cell must hold more than 20 ink dots, so no character came out blank.
  for (int cell = 0; cell < 16; ++cell)
    EXPECT_GT(InkCount(picture,
                       {picture.printLeft + cell * 24, 0, picture.printLeft + cell * 24 + 24, 24}),
              20)
        << cell;
  const Area box = InkBox(picture);
  EXPECT_LT(box.left - picture.printLeft, 24);
  EXPECT_GT(box.right - picture.printLeft, 360);
  const ReceiptPicture wrapped = DrawReceipt(Job(line + Text("谢") + "\n"), 58);
  // The 17th character wraps onto row 30 and fills only one 24-dot cell.
  EXPECT_LE(InkBox(wrapped, PrintRows(wrapped, 30, 54)).right - wrapped.printLeft, 24);
}

TEST(ReceiptPicture, CharacterSizesScaleTheCellDotForDot) {
  struct Case {
    std::string mode;
    std::string text;
    int width, height;
  } cases[] = {
      {Command(escpos::PrintMode(0x20)), "ABCD", 2, 1},
      {Command(escpos::PrintMode(0x10)), "ABCD", 1, 2},
      {Command(escpos::PrintMode(0x30)), "ABCD", 2, 2},
      {Command(escpos::ChinesePrintMode(0x04)), Text("中文"), 2, 1},
      {Command(escpos::ChinesePrintMode(0x08)), Text("中文"), 1, 2},
      {Bytes({0x1D, '!', 0x11}), "AB" + Text("中"), 2, 2},  // GS ! n: both kinds
      {Bytes({0x1D, '!', 0x32}), "AB" + Text("中"), 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(receipt_test::Hex(c.mode + c.text));
    // Resetting before the next line puts it back to normal size. The height difference then
    // measures only the scaled line.
    const std::string next = Command(escpos::kInitialize) + "A\n";
    const ReceiptPicture normal = DrawReceipt(Job(c.text + "\n" + next), 58);
    const ReceiptPicture scaled = DrawReceipt(Job(c.mode + c.text + "\n" + next), 58);
    const Area n = InkBox(normal, PrintRows(normal, 0, 24));
    // The scaled line is searched over 24 × height rows. For GS ! 0x32 that is 72 rows, with
    // everything 4 times as wide.
    const Area s = InkBox(scaled, PrintRows(scaled, 0, 24 * c.height));
    // Each dot's offset is multiplied, so the box's left, width, top and bottom all scale by the
    // same factors.
    EXPECT_EQ(s.left - scaled.printLeft, c.width * (n.left - normal.printLeft));
    EXPECT_EQ(s.right - s.left, c.width * (n.right - n.left));
    EXPECT_EQ(s.top, c.height * n.top);
    EXPECT_EQ(s.bottom, c.height * n.bottom);
    // The taller line pushes the next one down by its own height.
    EXPECT_EQ(scaled.height - normal.height, std::max(30, 24 * c.height) - 30);
  }
}

TEST(ReceiptPicture, BoldInksMoreDotsOverTheSameShapes) {
  const std::string text = "Receipt " + Text("收据") + " 128.00\n";
  const ReceiptPicture normal = DrawReceipt(Job(text), 58);
  for (const std::string& bold : {Command(escpos::PrintMode(0x08)), Bytes({0x1B, 'E', 1})}) {
    const ReceiptPicture picture = DrawReceipt(Job(bold + text), 58);
    int lost = 0;
    for (int y = 0; y < normal.height; ++y)
      for (int x = 0; x < normal.width; ++x) lost += normal.Ink(x, y) && !picture.Ink(x, y);
    EXPECT_EQ(lost, 0);
    // Bold must add more than a quarter more ink; the check uses integer division.
    EXPECT_GT(InkCount(picture), InkCount(normal) * 5 / 4);
  }
}

TEST(ReceiptPicture, UnderlineInksTheCellsBottomRows) {
  struct Case {
    std::string mode;
    std::string text;
    int cells;   // dots of the text
    int bottom;  // the cell's last row
    int rows;
  } cases[] = {
      {Command(escpos::PrintMode(0x80)), "ABC", 36, 23, 1},
      {Bytes({0x1B, '-', 2}), "ABC", 36, 23, 2},
      {Bytes({0x1B, '-', '1'}), "A B", 36, 23, 1},
      {Command(escpos::ChinesePrintMode(0x80)), Text("中文"), 48, 23, 1},
      {Bytes({0x1C, '-', 2}), Text("中文"), 48, 23, 2},
      {Command(escpos::PrintMode(0x90)), "AB", 24, 47, 1},  // double height: its own bottom
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(receipt_test::Hex(c.mode + c.text));
    const ReceiptPicture picture = DrawReceipt(Job(c.mode + c.text + "\n"), 58);
    for (int k = 0; k < c.rows; ++k) {
      const int row = c.bottom - k;
      // Each underline row is fully inked across the text and empty from there to the picture's
      // right edge.
      EXPECT_EQ(InkCount(picture, {picture.printLeft, row, picture.printLeft + c.cells, row + 1}),
                c.cells);
      EXPECT_EQ(InkCount(picture, {picture.printLeft + c.cells, row, picture.width, row + 1}), 0);
    }
    const ReceiptPicture plain = DrawReceipt(Job(c.text + "\n"), 58);
    // Without underline, row 23 is not full across the text. The checks above therefore cannot
    // pass on glyph shapes alone.
    EXPECT_LT(InkCount(plain, {plain.printLeft, 23, plain.printLeft + c.cells, 24}), c.cells);
  }
}

TEST(ReceiptPicture, CutsAreDashedLinesAcrossThePaper) {
  struct Case {
    std::string cut;
    int feed;
  } cases[] = {
      {Command(escpos::kCut), 0},       {Bytes({0x1B, 'm'}), 0},
      {Bytes({0x1D, 'V', 0}), 0},       {Bytes({0x1D, 'V', '1'}), 0},
      {Bytes({0x1D, 'V', 66, 40}), 40}, {Bytes({0x1D, 'V', 97, 40}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(receipt_test::Hex(c.cut));
    const ReceiptPicture picture = DrawReceipt(Job("A\n" + c.cut + "B\n"), 58);
    // The dashes start 3 rows into the cut's strip, after the first line's 30 rows and any feed.
    // GS V 66 40 puts them at 30 + 40 + 3 = 73.
    const int dashed = 30 + c.feed + 3;
    for (int row : {dashed, dashed + 1}) {
      const int ink = InkCount(picture, {0, row, picture.width, row + 1});
      // A dashed line: between half and three quarters of the width is inked, reaching from column
      // 0 to width − 3.
      EXPECT_GT(ink, picture.width / 2);
      EXPECT_LT(ink, picture.width * 3 / 4);
      EXPECT_TRUE(picture.Ink(0, row));
      EXPECT_TRUE(picture.Ink(picture.width - 3, row));
    }
    // Nothing is drawn between the end of the first line and the dashes.
    EXPECT_EQ(InkCount(picture, {0, 30, picture.width, dashed}), 0);
    // The next line starts below the cut's strip of 8 dots.
    const int next = 30 + c.feed + 8;
    EXPECT_EQ(InkCount(picture, {0, dashed + 2, picture.width, next}), 0);
    EXPECT_GT(InkCount(picture, PrintRows(picture, next, next + 24)), 0);
    // The B line adds its own 30 rows after the strip.
    EXPECT_EQ(picture.height, next + 30);
  }
  // A printer cuts only at the start of a line.
  const ReceiptPicture late = DrawReceipt(Job("A" + Command(escpos::kCut) + "\n"), 58);
  // The cut is counted as ignored and feeds nothing, leaving one 30-row line.
  EXPECT_EQ(late.report.ignoredCommands, 1);
  EXPECT_EQ(late.height, 30);
}

// A drawer pulse must draw only to the right of the print line and must not count as an unknown or
// ignored command.
TEST(ReceiptPicture, DrawerPulsesLeaveAMarkInTheRightMargin) {
  for (const std::string& pulse :
       {Command(escpos::DrawerPulse(0, 100, 100)), Bytes({0x10, 0x14, 1, 0, 1})}) {
    SCOPED_TRACE(receipt_test::Hex(pulse));
    const ReceiptPicture picture = DrawReceipt(Job(pulse), 58);
    const Area box = InkBox(picture);
    EXPECT_GE(box.left, picture.printLeft + picture.printWidth);
    EXPECT_GT(InkCount(picture), 0);
    EXPECT_TRUE(picture.report.Clean()) << DescribeReport(picture.report);
  }
}

TEST(ReceiptPicture, UnprintedTextIsReportedNotDrawn) {
  const ReceiptPicture reset = DrawReceipt(Job("ABC" + Command(escpos::kInitialize) + "\n"), 58);
  EXPECT_EQ(InkCount(reset), 0);  // ESC @ empties the line buffer
  // The line feed still advances 30 rows, though its line has no text.
  EXPECT_EQ(reset.height, 30);
  EXPECT_TRUE(reset.report.Clean());
  // "ABC" has no closing line feed: it is flagged, not drawn. Only the first line's 24 rows hold
  // ink.
  const ReceiptPicture open = DrawReceipt(Job("A\nABC"), 58);
  EXPECT_TRUE(open.report.lineLeftUnprinted);
  EXPECT_LE(InkBox(open).bottom, 24);
  EXPECT_EQ(open.height, 30);
  // A set flag must produce report text.
  EXPECT_NE(DescribeReport(open.report), "");
}

// Each of these must change no dot and leave the report clean, so they are neither unknown nor
// ignored.
TEST(ReceiptPicture, CodeTablesAndCarriageReturnsAreTakenQuietly) {
  const ReceiptPicture plain = DrawReceipt(Job("AB\n"), 58);
  for (const std::string& quiet :
       {Bytes({0x1B, 't', 0}), Bytes({0x1B, 'R', 15}), std::string("\r")}) {
    SCOPED_TRACE(receipt_test::Hex(quiet));
    const ReceiptPicture picture = DrawReceipt(Job(quiet + "AB\n"), 58);
    EXPECT_EQ(picture.dots, plain.dots);
    EXPECT_TRUE(picture.report.Clean()) << DescribeReport(picture.report);
  }
}

TEST(ReceiptPicture, ChineseModeDecidesHowHighBytesPrint) {
  // 中 is two GBK bytes. Outside Chinese mode they print as two code-table characters. Turning
  // Chinese mode back on restores the one 24-dot glyph.
  const std::string zhong = Text("中");
  const ReceiptPicture chinese = DrawReceipt(Job(zhong + "\n"), 58);
  const ReceiptPicture single = DrawReceipt(Job(Bytes({0x1C, '.'}) + zhong + "\n"), 58);
  const ReceiptPicture again =
      DrawReceipt(Job(Bytes({0x1C, '.'}) + Command(escpos::kChineseMode) + zhong + "\n"), 58);
  EXPECT_EQ(again.dots, chinese.dots);
  EXPECT_NE(single.dots, chinese.dots);
  // Two code-table characters of 12 dots each.
  EXPECT_GT(InkCount(single, {single.printLeft, 0, single.printLeft + 12, 24}), 0);
  EXPECT_GT(InkCount(single, {single.printLeft + 12, 0, single.printLeft + 24, 24}), 0);
}

TEST(ReceiptPicture, JobsFollowOneAnotherOnTheSameRoll) {
  const std::string first = Job(Command(escpos::LineSpacing(60)) + "A\n");
  const std::string second = "B\nC\n" + Bytes({0x1B, '!'});  // ends inside a command
  const std::string third = "D\n";
  const std::string_view jobs[] = {first, second, third};
  const ReceiptPicture picture = DrawReceipt(jobs, 58);
  // Settings carry over: every line is 60 dots apart; the cut command does
  // not swallow the next job.
  for (int line = 0; line < 4; ++line)
    EXPECT_GT(InkCount(picture, PrintRows(picture, 60 * line, 60 * line + 24)), 0) << line;
  EXPECT_EQ(picture.height, 240);
  EXPECT_EQ(picture.report.jobs, 3);
  EXPECT_EQ(picture.report.truncatedCommands, 1);
  // The open command is in the second job, so jobs are numbered from 1. "B\nC\n" is 4 bytes, so
  // the command starts at offset 4 of its job.
  EXPECT_EQ(picture.report.firstTruncated.job, 2);
  EXPECT_EQ(picture.report.firstTruncated.offset, 4);
}

}  // namespace
}  // namespace vorna
