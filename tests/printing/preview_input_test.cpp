// Receipt pictures from bytes that are not a good receipt: commands cut at
// every position of a real one, commands the picture does not draw, random
// bytes, a 100 MB job, and files that are not printer bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "picture_checks.h"
#include "printing/escpos.h"
#include "temp_dir.h"

namespace vorna {
namespace {

using namespace picture_test;
using receipt_test::Bytes;

// Every job starts with the initialize command. The offsets of 2 expected below are the first byte
// after this prefix, because offsets count from the start of the job.
std::string Job(const std::string& body) { return std::string(escpos::kInitialize) + body; }

// Every dot of `part` (from the top) is also black in `whole`.
bool InkWithin(const ReceiptPicture& part, const ReceiptPicture& whole) {
  // A taller part cannot lie inside the whole, and a different stride means rows would not line up
  // byte for byte.
  if (part.height > whole.height || part.stride != whole.stride) return false;
  // Only the part's rows are checked, so rows of the whole below them are free. A bit set in part
  // but clear in whole makes part & ~whole nonzero.
  for (size_t i = 0; i < static_cast<size_t>(part.height) * part.stride; ++i)
    if ((part.dots[i] & ~whole.dots[i]) != 0) return false;
  return true;
}

TEST(ReceiptPictureInput, EveryCutOfARealReceiptDrawsOnlyWhatCameBefore) {
  for (int paper : {58, 76}) {
    SCOPED_TRACE(paper);
    const std::string bytes = RealReceiptBytes(paper);
    const ReceiptPicture whole = DrawReceipt(bytes, paper);
    ASSERT_TRUE(whole.report.Clean()) << DescribeReport(whole.report);
    int truncated = 0;
    // The cuts run from 0, an empty job, to one byte short of the whole. The full length is
    // `whole` itself.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      const ReceiptPicture part = DrawReceipt(std::string_view(bytes).substr(0, cut), paper);
      ASSERT_TRUE(InkWithin(part, whole)) << cut;
      ASSERT_EQ(part.report.unknownCommands, 0) << cut;
      // Only the last command of a prefix can be cut short, so a single cut never reports two
      // truncations.
      ASSERT_LE(part.report.truncatedCommands, 1) << cut;
      truncated += static_cast<int>(part.report.truncatedCommands);
    }
    // At least one cut must land inside a multi-byte command; otherwise the truncation checks
    // above proved nothing.
    EXPECT_GT(truncated, 0);
  }
}

TEST(ReceiptPictureInput, CommandsNotDrawnAreSkippedWhole) {
  // Parameter bytes are letters: one read as text would show on the paper.
  const struct {
    const char* name;
    std::string command;
  } cases[] = {
      {"ESC SP n", Bytes({0x1B, ' ', 'A'})},
      {"ESC $ nL nH", Bytes({0x1B, '$', 'A', 'A'})},
      {"ESC c 5 n", Bytes({0x1B, 'c', '5', 'A'})},
      {"ESC W", Bytes({0x1B, 'W', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A'})},
      {"ESC & y c1 c2",
       Bytes({0x1B, '&', 3, 'A', 'B', 1, 'x', 'x', 'x', 2, 'y', 'y', 'y', 'y', 'y', 'y'})},
      {"ESC ( A", Bytes({0x1B, '(', 'A', 4, 0, 'a', 'b', 'c', 'd'})},
      {"ESC * with an unknown mode", Bytes({0x1B, '*', 7, 0, 0})},
      {"an unknown ESC", Bytes({0x1B, '~'})},
      {"GS L nL nH", Bytes({0x1D, 'L', 'A', 0})},
      {"GS k m d... NUL", Bytes({0x1D, 'k', 4, 'A', '1', 'B', 0})},
      {"GS k m n d...", Bytes({0x1D, 'k', 73, 4, '{', 'B', 'A', 'B'})},
      {"GS ( k (a QR code)", Bytes({0x1D, '(', 'k', 7, 0, '1', 'P', '0', 'h', 't', 't', 'p'})},
      {"GS * x y d...", Bytes({0x1D, '*', 1, 1}) + "AAAAAAAA"},
      {"GS 8 L", Bytes({0x1D, '8', 'L', 3, 0, 0, 0, 'A', 'B', 'C'})},
      {"GS v 0 with an unknown mode", Bytes({0x1D, 'v', '0', 9, 1, 0, 1, 0, 'A'})},
      {"GS V with an unknown mode", Bytes({0x1D, 'V', 'C'})},
      {"FS p n m", Bytes({0x1C, 'p', 1, '0'})},
      {"FS q n ...", Bytes({0x1C, 'q', 1, 1, 0, 1, 0}) + "AAAAAAAA"},
      {"FS 2 c1 c2 d1...d72", Bytes({0x1C, '2', 0xFE, 0xA1}) + std::string(72, 'A')},
      {"DLE EOT n", Bytes({0x10, 0x04, 1})},
      {"DLE DC4 8 ...", Bytes({0x10, 0x14, 8, 1, 3, 20, 1, 6, 2, 8})},
      {"a control byte", Bytes({0x0C})},
  };
  // The reference picture: each case must leave exactly these dots, so the skipped command inked
  // nothing.
  const ReceiptPicture plain = DrawReceipt(Job("AB\n"), 58);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReceiptPicture picture = DrawReceipt(Job(c.command + "AB\n"), 58);
    EXPECT_EQ(picture.dots, plain.dots);
    EXPECT_EQ(picture.report.unknownCommands, 1);
    EXPECT_EQ(picture.report.firstUnknown.offset, 2);
    EXPECT_EQ(picture.report.truncatedCommands, 0);
    // A one-byte case such as the control byte cannot be cut short.
    if (c.command.size() < 2) continue;
    // Dropping the last byte leaves the command open at the end of the job. It must then be
    // counted as truncated, not unknown, at the same offset.
    const ReceiptPicture cut = DrawReceipt(Job(c.command.substr(0, c.command.size() - 1)), 58);
    EXPECT_EQ(cut.report.truncatedCommands, 1);
    EXPECT_EQ(cut.report.firstTruncated.offset, 2);
    EXPECT_EQ(cut.report.unknownCommands, 0);
  }
}

TEST(ReceiptPictureInput, RandomBytesDrawWithinBounds) {
  // A fixed seed makes the same 1,048,576 bytes on every run, so a failure repeats.
  std::mt19937 random(20261212);
  std::string bytes(1 << 20, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  for (int paper : {58, 76, 80}) {
    const ReceiptPicture picture = DrawReceipt(bytes, paper);
    EXPECT_EQ(picture.width, PreviewLineDots(paper) + 2 * kPreviewMarginDots);
    EXPECT_GE(picture.height, 1);
    EXPECT_LE(picture.height, kPreviewMaxHeightDots);
    EXPECT_EQ(picture.dots.size(), static_cast<size_t>(picture.height) * picture.stride);
    // Random bytes must hit at least one command the picture does not know.
    EXPECT_GT(picture.report.unknownCommands, 0);
    EXPECT_FALSE(EncodePng(picture).empty());
  }
}

TEST(ReceiptPictureInput, AHundredMegabyteJobStopsAtTheHeightLimit) {
  const std::string receipt = RealReceiptBytes(58);
  std::string job;
  // The loop appends whole receipts while they fit the capacity, which is at least 100 MiB
  // (104,857,600 bytes). The job therefore ends on a receipt boundary.
  job.reserve(100u << 20);
  while (job.size() + receipt.size() <= job.capacity()) job += receipt;
  const ReceiptPicture picture = DrawReceipt(job, 58);
  EXPECT_EQ(picture.height, kPreviewMaxHeightDots);
  EXPECT_TRUE(picture.report.heightCapped);
  // The report text must name the number 65536.
  EXPECT_NE(DescribeReport(picture.report).find("65536"), std::string::npos);
  // What fitted is drawn as it would be alone.
  const ReceiptPicture first = DrawReceipt(receipt, 58);
  // The picture is the same width as `first`, so the first receipt's dots must be the leading
  // bytes of the capped picture.
  EXPECT_TRUE(std::equal(first.dots.begin(), first.dots.end(), picture.dots.begin()));

  // Bytes that never feed the paper cost time, not memory.
  const std::string modes(100u << 20, '\x1B');
  const ReceiptPicture still = DrawReceipt(modes, 58);
  EXPECT_EQ(still.height, 1);
  // 50 << 20 is 52,428,800, half the byte count.
  EXPECT_EQ(still.report.unknownCommands, 50 << 20);  // ESC ESC: an unknown pair each
}

TEST(ReceiptPictureInput, FilesMustBeRegularFiles) {
  test::TempDir dir;
  const std::string first = dir / "1", second = dir / "2", empty = dir / "empty";
  test::WriteFileBytes(first, Job("A\n"));
  test::WriteFileBytes(second, "B\n");
  test::WriteFileBytes(empty, "");
  // A named pipe exists at the path but is not a regular file.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

  std::string error;
  // Two files are drawn as two jobs on one roll. The result must match drawing the same bytes from
  // memory.
  const std::optional<ReceiptPicture> both = DrawReceiptFiles({first, second}, 58, error);
  ASSERT_TRUE(both) << error;
  const std::string jobs[] = {Job("A\n"), "B\n"};
  const std::string_view views[] = {jobs[0], jobs[1]};
  EXPECT_EQ(both->dots, DrawReceipt(views, 58).dots);
  EXPECT_EQ(both->report.jobs, 2);

  // An empty file is accepted: it gives a one-row picture with no ink.
  const std::optional<ReceiptPicture> blank = DrawReceiptFiles({empty}, 80, error);
  ASSERT_TRUE(blank) << error;
  EXPECT_EQ(blank->height, 1);
  EXPECT_EQ(InkCount(*blank), 0);

  // A missing path, the pipe and a directory each fail the whole call, even after a good first
  // file.
  for (const std::string& bad : {dir / "missing", dir / "fifo", dir.Path()}) {
    // Cleared each time, so the find below checks only this iteration's message.
    error.clear();
    EXPECT_FALSE(DrawReceiptFiles({first, bad}, 58, error)) << bad;
    // The error must name the bad path.
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace vorna
