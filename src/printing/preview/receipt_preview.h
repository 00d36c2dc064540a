#pragma once
// Pictures of receipts drawn from the ESC/POS bytes a printer receives, not
// from a template: what the picture shows is what the printer got, faults
// included. One printer dot is one pixel (203 dpi), white paper, black print,
// as long as the receipt. Needs fonts, never a display.
//
//   ReceiptPicture picture = DrawReceipt(jobBytes, 58);
//   if (std::string note = DescribeReport(picture.report); !note.empty()) tell(note);
//   WritePng(picture, "receipt.png");
//
// Any bytes are safe: unknown commands are skipped by their length, a command
// cut short ends its job, and the picture stops at kPreviewMaxHeightDots.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorna {

// Dots of the print line for a paper width in mm: 58 -> 384, 80 -> 576.
// 76 mm rolls go to dot-matrix printers, for which the renderer's tab layout
// counts 32 columns of 12 dots: 384. Any other width prints as 58.
int PreviewLineDots(int paperWidth);

// White paper left and right of the print line; the right one holds the
// cash-drawer marks.
inline constexpr int kPreviewMarginDots = 16;
// About 8 m of paper: enough for any receipt, and it bounds the memory a
// picture takes (at most 608 x 65536 bits, under 5 MB).
inline constexpr int kPreviewMaxHeightDots = 65536;

// Where in the input something happened: job number from 1, byte offset in it.
struct PreviewPlace {
  int job = 0;
  int64_t offset = -1;
};

// What the picture could not show as the printer would.
struct PreviewReport {
  int jobs = 0;
  int64_t unknownCommands = 0;  // not understood: skipped by their length, drawn as nothing
  PreviewPlace firstUnknown;
  int64_t truncatedCommands = 0;  // cut short by the end of their job
  PreviewPlace firstTruncated;
  int64_t ignoredCommands = 0;     // a printer ignores them there: a raster image or
  PreviewPlace firstIgnored;       // a cut while the line holds unprinted data
  bool lineLeftUnprinted = false;  // the bytes end in a line no feed printed
  bool heightCapped = false;       // the rest did not fit under the height limit

  bool Clean() const {
    return unknownCommands == 0 && truncatedCommands == 0 && ignoredCommands == 0 &&
           !lineLeftUnprinted && !heightCapped;
  }
};

struct ReceiptPicture {
  int width = 0;   // dots: the print line and both margins
  int height = 0;  // dots, at least 1
  int printLeft = kPreviewMarginDots;
  int printWidth = 0;
  int stride = 0;             // bytes per row
  std::vector<uint8_t> dots;  // rows from the top; bit x % 8 of byte x / 8 is dot x; 1 = black
  PreviewReport report;

  bool Ink(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           ((dots[static_cast<size_t>(y) * stride + x / 8] >> (x % 8)) & 1) != 0;
  }
};

// Draws the jobs one after the other on one roll of paper, as a printer that
// received them in turn: settings carry from job to job, commands do not.
ReceiptPicture DrawReceipt(std::span<const std::string_view> jobs, int paperWidth);
ReceiptPicture DrawReceipt(std::string_view bytes, int paperWidth);

// Job files (a lab printer's, or any byte file) drawn one after the other.
// The files are mapped, not read into memory. Nothing, with the reason in
// `error`, when one is not a readable regular file.
std::optional<ReceiptPicture> DrawReceiptFiles(const std::vector<std::string>& paths,
                                               int paperWidth, std::string& error);

// A 1-bit grayscale PNG; empty when it cannot be made.
std::string EncodePng(const ReceiptPicture& picture);
bool WritePng(const ReceiptPicture& picture, const std::string& path);

// One line per problem of the report, for people, each starting with
// `linePrefix` (a tool's name); empty when the report is clean.
std::string DescribeReport(const PreviewReport& report, std::string_view linePrefix = {});

}  // namespace vorna
