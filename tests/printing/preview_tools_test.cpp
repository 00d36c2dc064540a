// The pictures people get: PNG files of one bit per dot, written by
// vorna-receipt (render --png, preview) and vorna-lab (printer show), all run
// without a display.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>

#include "picture_checks.h"
#include "platform/usb_printers.h"
#include "temp_dir.h"

namespace vorna {
namespace {

using namespace picture_test;
using receipt_test::Block;

// Checks the PNG pictures the tools write. One test encodes a drawn receipt and checks its header,
// resolution chunk and every decoded dot. The fixture runs vorna-receipt and vorna-lab as child
// processes without a display, then compares the PNG files they write byte for byte with EncodePng
// of the same bytes drawn in-process. PngMismatches decodes with GdkPixbuf, so the encoder is
// checked against a separate decoder and not only against itself. Each fixture test gets its own
// temporary directory, which holds the device lab, the tools' captured output and the written
// files.
struct PixbufRelease {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};

// Dots of the PNG that differ from the picture; -1 when it does not decode
// to the picture's size.
int PngMismatches(const std::string& png, const ReceiptPicture& picture) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  // Close is attempted only after a successful write; if either step fails, decoded stays null and
  // the result is -1.
  const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()),
                                               png.size(), nullptr) &&
                       gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* decoded = written ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns the pixbuf it hands out, so an extra reference is taken before the loader is
  // released below; the unique_ptr drops that reference on every return path.
  std::unique_ptr<GdkPixbuf, PixbufRelease> image(decoded ? GDK_PIXBUF(g_object_ref(decoded))
                                                          : nullptr);
  g_object_unref(loader);
  if (!image || gdk_pixbuf_get_width(image.get()) != picture.width ||
      gdk_pixbuf_get_height(image.get()) != picture.height)
    return -1;
  const guchar* pixels = gdk_pixbuf_get_pixels(image.get());
  const int stride = gdk_pixbuf_get_rowstride(image.get());
  const int channels = gdk_pixbuf_get_n_channels(image.get());
  int wrong = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      // Rows are addressed through the rowstride, which can be wider than width times channels.
      const guchar* pixel = pixels + y * stride + x * channels;
      // Only pure black or pure white dots can match: a grey or coloured dot counts as wrong even
      // where the picture has no ink, so any smoothing or colour conversion shows up.
      const bool black = pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
      const bool white = pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255;
      wrong += (black || white) && black == picture.Ink(x, y) ? 0 : 1;
    }
  return wrong;
}

TEST(PreviewPng, HoldsEveryDotAtOneBitPerPixelAnd203Dpi) {
  const ReceiptPicture picture = DrawReceipt(RealReceiptBytes(58), 58);
  ASSERT_GT(InkCount(picture), 1000);
  const std::string png = EncodePng(picture);
  // 33 bytes hold the 8-byte signature plus a complete IHDR chunk (4 length, 4 type, 13 data, 4
  // CRC), so the fixed offsets below stay in range.
  ASSERT_GT(png.size(), 33u);
  // The 8-byte PNG signature comes first, then the IHDR chunk type after its 4-byte length.
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(png.substr(24, 2), std::string("\x01\x00", 2));  // 1 bit, grey
  // 203 dpi, as dots per metre.
  EXPECT_NE(png.find(std::string("pHYs\x00\x00\x1f\x38\x00\x00\x1f\x38\x01", 13)),
            std::string::npos);
  // Decoding back must reproduce every dot, so the one-bit packing and the row order are checked,
  // not just the header.
  EXPECT_EQ(PngMismatches(png, picture), 0);
}

class PictureTools : public ::testing::Test {
 protected:
  // status is the tool's exit code, or -1 when it did not exit normally, for example when a signal
  // killed it; out and err hold its captured standard output and error.
  struct Run {
    int status = -1;
    std::string out, err;
  };

  // A tool of the build with arguments, without a display, in a UTF-8
  // locale (so vorna-receipt prints GBK), with the test's device lab.
  Run Tool(const std::string& commandLine) {
    // commandLine must start with the tool name followed by a closing quote, which closes the
    // quote opened before the program directory; everything after it goes to the shell as written,
    // so its arguments carry their own quotes.
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C.UTF-8 "
        "VORNA_DEVICE_LAB='" +
        lab_ + "' '" VORNA_PROGRAM_DIR "/" + commandLine + " >'" + dir_ / "out" + "' 2>'" +
        dir_ / "err" + "'";
    // std::system returns a wait status, so the exit code is taken out with WIFEXITED and
    // WEXITSTATUS.
    const int raw = std::system(command.c_str());
    Run run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = test::ReadFileBytes(dir_ / "out");
    run.err = test::ReadFileBytes(dir_ / "err");
    return run;
  }

  test::TempDir dir_;
  // Declared after dir_ so the temporary directory exists when this path is built; the trailing
  // slash lets tests append names such as printers/till.
  std::string lab_ = dir_ / "lab/";
};

TEST_F(PictureTools, RenderWritesThePictureOfTheBytesItPrints) {
  test::WriteFileBytes(dir_ / "receipt.txt", Block("middle dwh", "维尔纳小店") +
                                                 Block("td w60", "苹果") +
                                                 Block("td w40 right", "12.50") + Block("tr", "") +
                                                 Block("", "第_LIAN_NUM_联"));
  const Run plain =
      Tool("vorna-receipt' render --paper 80 --copy 2 '" + dir_ / "receipt.txt" + "'");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const Run pictured = Tool("vorna-receipt' render --paper 80 --copy 2 --png '" + dir_ / "r.png" +
                            "' '" + dir_ / "receipt.txt" + "'");
  ASSERT_EQ(pictured.status, 0) << pictured.err;
  // Adding --png must not change the printed bytes, and the PNG must equal the drawing of exactly
  // those bytes at the same paper width.
  EXPECT_EQ(pictured.out, plain.out);
  EXPECT_EQ(pictured.err, "");
  EXPECT_EQ(test::ReadFileBytes(dir_ / "r.png"), EncodePng(DrawReceipt(plain.out, 80)));
}

TEST_F(PictureTools, PreviewDrawsAnyByteFileAndSaysWhatItCouldNotShow) {
  // The trailing ESC is a command with no bytes left after it; preview must still succeed and
  // report it on standard error with its offset, here bytes.size() - 1.
  const std::string bytes = RealReceiptBytes(76) + "\x1B";
  test::WriteFileBytes(dir_ / "job.bin", bytes);
  const Run run = Tool("vorna-receipt' preview --paper 76 '" + dir_ / "job.bin" + "' --png '" +
                       dir_ / "p.png" + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  const ReceiptPicture picture = DrawReceipt(bytes, 76);
  EXPECT_EQ(test::ReadFileBytes(dir_ / "p.png"), EncodePng(picture));
  EXPECT_EQ(run.err,
            "vorna-receipt: 1 command cut short by the end of the bytes, the first at byte " +
                std::to_string(bytes.size() - 1) + "\n");

  const struct {
    std::string arguments;
    int status;
  } refusals[] = {
      {"preview '" + dir_ / "job.bin" + "'", 64},  // no --png
      {"preview --copy 2 '" + dir_ / "job.bin" + "' --png '" + dir_ / "p.png" + "'", 64},
      {"preview '" + dir_ / "missing" + "' --png '" + dir_ / "p.png" + "'", 66},
      {"preview '" + dir_.Path() + "' --png '" + dir_ / "p.png" + "'", 66},
      {"preview '" + dir_ / "job.bin" + "' --png '" + dir_ / "no/p.png" + "'", 73},
  };
  // Each malformed call must fail with its own listed exit status: no --png, an option preview
  // does not take, a missing input, a directory as input, and an output inside a directory that
  // does not exist.
  for (const auto& refusal : refusals)
    EXPECT_EQ(Tool("vorna-receipt' " + refusal.arguments).status, refusal.status)
        << refusal.arguments;
}

TEST_F(PictureTools, LabPrinterShowDrawsEveryJobOrOne) {
  // printer add creates the printer under lab_; the jobs are then recorded in-process, which reads
  // VORNA_DEVICE_LAB, so the variable is set only around those calls.
  ASSERT_EQ(Tool("vorna-lab' printer add till").status, 0);
  const std::string printer = lab_ + "printers/till";
  const std::string jobs[] = {RealReceiptBytes(58), "\x1B@A\n\x1Bi"};
  setenv("VORNA_DEVICE_LAB", lab_.c_str(), 1);
  for (const std::string& job : jobs) ASSERT_TRUE(RecordLabPrinterJob(printer, job));
  unsetenv("VORNA_DEVICE_LAB");

  // With no --job option every recorded job is drawn into one picture, in recording order.
  const std::string_view both[] = {jobs[0], jobs[1]};
  const struct {
    std::string options;
    std::string png;
  } cases[] = {
      {"", EncodePng(DrawReceipt(both, 58))},
      {" --job 1 --paper 80", EncodePng(DrawReceipt(jobs[0], 80))},
      {" --last", EncodePng(DrawReceipt(jobs[1], 58))},
      {" --job -2", EncodePng(DrawReceipt(jobs[0], 58))},
  };
  // Jobs are numbered from 1 and a negative number counts back from the last, so -2 of two jobs is
  // the first; --paper changes the width the job is drawn at.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Run run =
        Tool("vorna-lab' printer show till" + c.options + " --png '" + dir_ / "l.png" + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ReadFileBytes(dir_ / "l.png"), c.png);
  }

  const struct {
    std::string arguments;
    int status;
  } refusals[] = {
      {"show till", 2},                  // no --png
      {"show till --job", 2},            // no number
      {"show till --job x --png p", 2},  // not a number
      {"show till --job 3 --png p", 1},  // no such job
      {"show other --png p", 1},         // no such printer
  };
  // Usage errors exit with 2, and lookups that find no printer or job exit with 1.
  for (const auto& refusal : refusals)
    EXPECT_EQ(Tool("vorna-lab' printer " + refusal.arguments).status, refusal.status)
        << refusal.arguments;
  // After clear the printer has no jobs, so show fails as it does for an unknown job.
  ASSERT_EQ(Tool("vorna-lab' printer clear till").status, 0);
  EXPECT_EQ(Tool("vorna-lab' printer show till --png p").status, 1);  // no job yet
}

}  // namespace
}  // namespace vorna
