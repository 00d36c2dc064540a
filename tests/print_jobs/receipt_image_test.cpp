/*
 * Tests the preparation of receipt pictures: naming the local and converted files, dithering
 * pixels to black and white, and PrepareReceiptImage. That function downloads a picture into the
 * program directory, scales it and writes a BMP. A local HTTP server set up per test answers /img/
 * paths with pictures or misbehaving answers chosen by file name. It counts requests, so tests can
 * tell when a file on disk is reused. The dither is checked against a hand-worked 3 x 3 case and,
 * bit for bit, against a plain floating-point version of the kernel. A failed download must log a
 * reason and leave neither the picture nor a .image-download temporary behind.
 */
#include "printing/receipt_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <random>
#include <thread>

#include "print_test_support.h"
#include "test_server.h"

namespace vorna {
namespace {

using test::FileExists;
using test::WriteFileBytes;

struct PixbufDeleter {
  // Drops the pixbuf's reference, so each Pixbuf frees its image when it goes out of scope.
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

// A PNG of one RGBA colour.
std::string Png(int width, int height, uint32_t rgba) {
  // gdk_pixbuf_fill takes the colour as 0xRRGGBBAA, so 0x00000000 is fully transparent black. The
  // encoded buffer is copied out and then freed with g_free.
  Pixbuf image(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
  gdk_pixbuf_fill(image.get(), rgba);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(image.get(), &buffer, &size, "png", nullptr, nullptr));
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

// The name is everything after the last '/', query included. A last segment that is empty, "." or
// ".." gives no name, and the tests below expect such URLs to fail to download.
TEST(ReceiptImageNames, LocalFileNameIsTheLastUrlSegment) {
  struct Case {
    std::string url;
    std::string name;
  } cases[] = {
      {"http://shop.example/img/logo.png", "logo.png"},
      {"logo.png", "logo.png"},
      {"http://a.example/x/a.png?v=2", "a.png?v=2"},
      {"http://a.example/img/", ""},
      {"http://a.example/img/.", ""},
      {"http://a.example/img/..", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ImageFileNameForUrl(c.url), c.name) << c.url;
}

// The extension after the last dot of the file name is replaced by width then height, so 200 x 80
// gives logo20080.bmp. A file name with no dot gives no path, even when a folder above it has one.
TEST(ReceiptImageNames, ConvertedFileCarriesTheSize) {
  struct Case {
    std::string downloaded;
    int width, height;
    std::string converted;
  } cases[] = {
      {"/p/logo.png", 200, 80, "/p/logo20080.bmp"},
      {"/p/a.b.jpg", 192, 96, "/p/a.b19296.bmp"},
      {"/p/logo", 1, 1, ""},
      {"/p.d/logo", 1, 1, ""},  // a dot in a folder name does not count
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConvertedImagePath(c.downloaded, c.width, c.height), c.converted) << c.downloaded;
}

// Hand-worked: a 3x3 image of gray 100 (R 200, G 50, B 100 gives 100.55).
// Row 0 keeps no error to its right; row 1 gets 3/8 of the row above and
// its left neighbour; row 2 reads the row above and, at x + 2, row 0.
TEST(Dithering, KernelGivesTheWorkedPattern) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 9; ++i) pixels.insert(pixels.end(), {200, 50, 100, 77});
  // Trace: gray is trunc(100.55) = 100, and row 0 sees no error, so its three pixels stay black
  // and store 100 each. Row 1, x 0: trunc(0.375 * 100) = 37, so 137 is white and stores 137 - 255
  // = -118. Row 1, x 1: 37.5 + 25 - 44.25 gives 18, so 118 is black.
  DitherToBlackWhite(pixels.data(), 3, 3, 3 * 4, 4);
  const char* expected[] = {"BBB", "WBW", "BWB"};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint8_t* p = &pixels[(y * 3 + x) * 4];
      const uint8_t level = expected[y][x] == 'B' ? 0 : 255;
      EXPECT_EQ(p[0], level) << x << "," << y;
      EXPECT_EQ(p[1], level);
      EXPECT_EQ(p[2], level);
      EXPECT_EQ(p[3], 77);  // alpha untouched
    }
}

// The kernel as written out in floating point, one pixel at a time: the
// dither must give these bits exactly, whatever it does to be quick.
void ReferenceDither(uint8_t* pixels, int width, int height, int rowStride, int channels) {
  std::vector<int> a(static_cast<size_t>(width) + 2, 0), b(a.size(), 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* pixel = pixels + static_cast<ptrdiff_t>(y) * rowStride;
    for (int x = 0; x < width; ++x, pixel += channels) {
      // The terms are summed in this order and truncated toward zero; the fast dither has to
      // reproduce this rounding to give the same bits.
      const int gray = static_cast<int>(pixel[1] * 0.587 + pixel[0] * 0.299 + pixel[2] * 0.114);
      const int err = y % 2
                          ? static_cast<int>(0.375 * a[x + 1] + 0.25 * a[x] + 0.375 * b[x])
                          : static_cast<int>(0.25 * b[x + 2] + 0.375 * b[x + 1] + 0.375 * a[x + 2]);
      const int value = gray + err;
      // A black dot keeps its value as error and a white one keeps value minus 255. The value may
      // fall outside 0..255 and is only compared with 128.
      pixel[0] = pixel[1] = pixel[2] = value < 128 ? 0 : 255;
      (y % 2 ? b : a)[x + 1] = value < 128 ? value : value - 255;
    }
  }
}

// The cases vary width, channel count and row padding. Padding and alpha bytes are random too, so
// comparing whole buffers also checks that they are left unchanged. The fixed seed gives the same
// picture on every run.
TEST(Dithering, SameBitsAsTheKernelWrittenOut) {
  const struct {
    int width, height, channels, padding;
  } cases[] = {{384, 384, 4, 0}, {1, 1, 3, 0}, {97, 53, 3, 1}, {5, 64, 4, 12}, {383, 7, 3, 3}};
  std::mt19937 random(5);
  for (const auto& c : cases) {
    const int stride = c.width * c.channels + c.padding;
    std::vector<uint8_t> picture(static_cast<size_t>(stride) * c.height);
    // Smooth gradients with noise: long runs of one level and busy patterns.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < stride; ++x)
        picture[static_cast<size_t>(y) * stride + x] =
            static_cast<uint8_t>((x * 255 / stride + y * 3) / 2 + random() % 24);
    std::vector<uint8_t> expected = picture;
    ReferenceDither(expected.data(), c.width, c.height, stride, c.channels);
    DitherToBlackWhite(picture.data(), c.width, c.height, stride, c.channels);
    EXPECT_EQ(picture, expected) << c.width << "x" << c.height << "x" << c.channels;
  }
}

TEST(Dithering, AlphaIsIgnoredAndPaddingIsLeftAlone) {
  // RGB rows with 2 bytes of padding each; transparent black stays black.
  std::vector<uint8_t> rgba = {0, 0, 0, 0, 255, 255, 255, 0};
  // Alpha 0 neither lightens the black pixel nor darkens the white one.
  DitherToBlackWhite(rgba.data(), 2, 1, 8, 4);
  EXPECT_EQ(rgba, (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
  std::vector<uint8_t> rgb = {10, 10, 10, 250, 250, 250, 0xAB, 0xCD, 10, 10, 10, 250, 250, 250};
  // With width 2 and 3 channels, each 8-byte row uses 6 bytes. The last row has no padding at all,
  // so nothing past its 6 bytes may be touched.
  DitherToBlackWhite(rgb.data(), 2, 2, 8, 3);
  EXPECT_EQ(rgb[6], 0xAB);
  EXPECT_EQ(rgb[7], 0xCD);
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[3], 255);
}

class ReceiptImageTest : public test::ProgramDirTest {
 protected:
  // 64 MiB, twice the 32 MB limit that the huge cases expect to see logged.
  static constexpr size_t kHuge = size_t{64} << 20;
  // One shared 1 MiB block of 'p', built once and written over and over by the huge answers.
  static const std::string& Chunk() {
    static const std::string chunk(size_t{1} << 20, 'p');
    return chunk;
  }
  void SetUp() override {
    ProgramDirTest::SetUp();
    server_.Http().Get(
        R"(/img/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
          // Counts every request, redirects included, so tests can see whether a file was fetched
          // again.
          ++requests_;
          const std::string name = request.matches[1];
          if (name == "slow.png") {
            // Sends half a picture, then nothing for a long while.
            response.set_chunked_content_provider(
                "image/png", [this](size_t offset, httplib::DataSink& sink) {
                  if (offset == 0) {
                    std::string png = Png(600, 300, 0x808080FF);
                    sink.write(png.data(), png.size() / 2);
                  } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                  }
                  // Keeps the transfer open until TearDown sets stopping_, so only the client's
                  // time limit can end it.
                  return !stopping_;
                });
          } else if (name == "huge.png") {
            // 64 MiB of "picture", with its length, then without.
            response.set_content_provider(
                kHuge, "image/png", [this](size_t, size_t length, httplib::DataSink& sink) {
                  // The full length is declared up front, and each call sends at most 1 MiB of it.
                  sink.write(Chunk().data(), std::min(length, Chunk().size()));
                  return !stopping_;
                });
          } else if (name == "huge-unsized.png") {
            response.set_chunked_content_provider("image/png",
                                                  [this](size_t offset, httplib::DataSink& sink) {
                                                    // With no declared length, the answer ends only
                                                    // after 64 MiB, so the client must count the bytes
                                                    // itself.
                                                    if (offset >= kHuge) {
                                                      sink.done();
                                                      return true;
                                                    }
                                                    sink.write(Chunk().data(), Chunk().size());
                                                    return !stopping_;
                                                  });
          } else if (name == "loop.png") {
            // Redirects to itself forever. The request count shows how many redirects the client
            // followed.
            response.set_redirect("/img/loop.png");
          } else if (name == "page.png")
            response.set_content("<html>not found</html>", "text/html");
          else if (name == "broken.png")
            response.set_content("not an image at all", "image/png");
          else if (name == "strip.png")
            response.set_content(Png(1000, 1, 0x000000FF), "image/png");
          else if (name == "clear.png")
            response.set_content(Png(2, 2, 0x00000000), "image/png");
          else
            response.set_content(Png(600, 300, 0x808080FF), "image/png");
        });
    server_.Start();
  }
  std::u16string Url(const std::string& path) { return Utf8ToUtf16(server_.Origin() + path); }
  Pixbuf Load(const std::string& path) {
    return Pixbuf(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
  }

  // Only complete pictures stay in the program directory.
  bool NoPartialDownloads() const {
    // Download temporaries start with .image-download; any left over means a failed transfer was
    // not cleaned up.
    DIR* directory = opendir(dir_.Path().c_str());
    bool none = true;
    while (dirent* entry = readdir(directory))
      if (std::string(entry->d_name).rfind(".image-download", 0) == 0) none = false;
    closedir(directory);
    return none;
  }
  void TearDown() override {
    // Set before Stop so every content provider returns false and ends its transfer. Because
    // stopping_ is declared before server_, it is destroyed after the server.
    stopping_ = true;
    server_.Stop();
    ProgramDirTest::TearDown();
  }

  std::atomic<bool> stopping_{false};
  test::TestServer server_;
  std::atomic<int> requests_{0};
};

// From the 600 x 300 source, 50 percent gives 192 x 96 and 100 percent gives 384 x 192, so the
// percentage is of 384 dots. The other form takes width and height as given. All three sizes come
// from one download.
TEST_F(ReceiptImageTest, PercentAndWidthFormsGiveTheirSizesAndFilesAreReused) {
  struct Case {
    ReceiptImageSize size;
    const char* file;
    int width, height;
  } cases[] = {
      {{true, 50, 0, 0}, "wide19296.bmp", 192, 96},
      {{true, 100, 0, 0}, "wide384192.bmp", 384, 192},
      {{false, 0, 200, 80}, "wide20080.bmp", 200, 80},
  };
  for (const Case& c : cases) {
    PreparedReceiptImage prepared = PrepareReceiptImage(Url("/img/wide.png"), c.size);
    EXPECT_TRUE(prepared.downloaded);
    ASSERT_EQ(prepared.bmpPath, dir_ / c.file);
    Pixbuf bmp = Load(prepared.bmpPath);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(gdk_pixbuf_get_width(bmp.get()), c.width);
    EXPECT_EQ(gdk_pixbuf_get_height(bmp.get()), c.height);
  }
  EXPECT_EQ(requests_, 1);  // later jobs use the downloaded file
  EXPECT_TRUE(FileExists(dir_ / "wide.png"));

  // A converted file already there is used as it is.
  WriteFileBytes(dir_ / "wide10050.bmp", "kept");
  EXPECT_EQ(PrepareReceiptImage(Url("/img/wide.png"), {false, 0, 100, 50}).bmpPath,
            dir_ / "wide10050.bmp");
  EXPECT_EQ(test::ReadFileBytes(dir_ / "wide10050.bmp"), "kept");

  // Another server's file of the same name is never fetched.
  EXPECT_TRUE(
      PrepareReceiptImage(u"http://127.0.0.1:1/elsewhere/wide.png", {true, 50, 0, 0}).downloaded);
  // Still one request: the local wide.png matched by name, and the other URL never reached any
  // server.
  EXPECT_EQ(requests_, 1);
}

// Each case must report no download and no BMP path. A refused connection logs the transport's own
// error text, and every failure also logs the general download-failed line.
TEST_F(ReceiptImageTest, FailedDownloadsLeaveNoFile) {
  struct Case {
    const char* name;
    std::u16string url;
    std::string file;
    std::string logged;
  } cases[] = {
      {"html answer", Url("/img/page.png"), "page.png", ""},
      {"refused connection", u"http://127.0.0.1:1/img/none.png", "none.png", "Couldn't connect"},
      {"empty last segment", Url("/img/"), "", ""},
      {"dot-dot segment", Url("/img/.."), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreparedReceiptImage prepared = PrepareReceiptImage(c.url, {true, 50, 0, 0});
    EXPECT_FALSE(prepared.downloaded);
    EXPECT_TRUE(prepared.bmpPath.empty());
    if (!c.file.empty()) {
      EXPECT_FALSE(FileExists(dir_ / c.file));
    }
    EXPECT_TRUE(NoPartialDownloads());
    if (!c.logged.empty()) {
      EXPECT_NE(SoftwareLog().find(c.logged), std::string::npos);
    }
  }
  EXPECT_NE(SoftwareLog().find("  打印图片下载失败"), std::string::npos);

  // A folder in the way: the picture cannot take its name.
  mkdir((dir_ / "wide.png").c_str(), 0755);
  // The download cannot take the folder's name, and EISDIR is logged after the path. The temporary
  // file must still be gone.
  EXPECT_FALSE(PrepareReceiptImage(Url("/img/wide.png"), {true, 50, 0, 0}).downloaded);
  EXPECT_NE(SoftwareLog().find(dir_ / "wide.png  errorCode:" + std::to_string(EISDIR)),
            std::string::npos);
  EXPECT_TRUE(NoPartialDownloads());
}

TEST_F(ReceiptImageTest, AStalledTransferEndsAtTheTimeLimit) {
  // The limits are global. The transfer limit drops to 300 ms for the half-sent slow.png and is
  // restored right after the call, so no failed EXPECT below can leave it changed.
  const ImageDownloadLimits saved = CurrentImageDownloadLimits();
  SetImageDownloadLimits({saved.connectMilliseconds, 300});
  EXPECT_FALSE(PrepareReceiptImage(Url("/img/slow.png"), {true, 50, 0, 0}).downloaded);
  SetImageDownloadLimits(saved);
  EXPECT_FALSE(FileExists(dir_ / "slow.png"));
  EXPECT_TRUE(NoPartialDownloads());
  EXPECT_NE(SoftwareLog().find("Timeout"), std::string::npos);
}

// Both huge answers stop at the 32 MB limit within a single request. loop.png is requested once
// plus five redirects before the client gives up.
TEST_F(ReceiptImageTest, HugeAnswersAndRedirectLoopsStopAtTheirLimits) {
  struct Case {
    const char* name;
    int requests;        // what the server saw
    std::string logged;  // in the software log
  } cases[] = {
      {"huge.png", 1, "打印图片超过32MB，已停止下载"},
      {"huge-unsized.png", 1, "打印图片超过32MB，已停止下载"},
      {"loop.png", 1 + 5, "redirects"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    requests_ = 0;
    EXPECT_FALSE(
        PrepareReceiptImage(Url(std::string("/img/") + c.name), {true, 50, 0, 0}).downloaded);
    EXPECT_EQ(requests_, c.requests);
    EXPECT_FALSE(FileExists(dir_ / c.name));
    EXPECT_TRUE(NoPartialDownloads());
    EXPECT_NE(SoftwareLog().find(c.logged), std::string::npos) << SoftwareLog();
  }
}

// The download succeeds and the file is kept, but no BMP path is returned. strip.png at 10 percent
// is 38 dots wide (10 percent of 384, truncated), and 1 x 38 / 1000 gives 0 dots high, so scaling
// fails.
TEST_F(ReceiptImageTest, ImagesThatCannotBeConvertedAreDownloadedButNotPrinted) {
  struct Case {
    const char* file;
    ReceiptImageSize size;
    const char* logged;
  } cases[] = {
      {"broken.png", {true, 50, 0, 0}, "打开下载源图片失败"},
      {"broken.png", {false, 0, 20, 20}, "打开下载源图片失败"},
      {"strip.png", {true, 10, 0, 0}, "缩放图片失败"},  // 38 x 0 dots
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PreparedReceiptImage prepared = PrepareReceiptImage(Url(std::string("/img/") + c.file), c.size);
    EXPECT_TRUE(prepared.downloaded);
    EXPECT_TRUE(prepared.bmpPath.empty());
    EXPECT_NE(SoftwareLog().find(c.logged), std::string::npos);
  }
}

// A fully transparent 2 x 2 black picture must come out black, not white. Pixels are read through
// the row stride and channel count that GdkPixbuf reports for the loaded BMP.
TEST_F(ReceiptImageTest, TransparentBlackPrintsBlack) {
  PreparedReceiptImage prepared = PrepareReceiptImage(Url("/img/clear.png"), {false, 0, 2, 2});
  Pixbuf bmp = Load(prepared.bmpPath);
  ASSERT_TRUE(bmp);
  const int channels = gdk_pixbuf_get_n_channels(bmp.get());
  const int stride = gdk_pixbuf_get_rowstride(bmp.get());
  const guchar* pixels = gdk_pixbuf_get_pixels(bmp.get());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(pixels[y * stride + x * channels + c], 0);
}

}  // namespace
}  // namespace vorna
