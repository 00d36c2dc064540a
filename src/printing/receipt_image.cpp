#include "printing/receipt_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "config/paths.h"
#include "config/text_encoding.h"
#include "log/log.h"
#include "platform/curl_library.h"

namespace vorna {
namespace {

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
struct PixbufDeleter {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Where the received bytes go, and how many may still come.
struct DownloadSink {
  FILE* file = nullptr;
  unsigned long long left = 0;
  bool tooLarge = false;
};

size_t WriteToFile(char* data, size_t size, size_t count, void* sinkData) {
  auto* sink = static_cast<DownloadSink*>(sinkData);
  const size_t bytes = size * count;
  if (bytes > sink->left) {
    sink->tooLarge = true;
    return 0;  // anything short of `bytes` ends the transfer
  }
  sink->left -= bytes;
  return fwrite(data, 1, bytes, sink->file);
}

std::atomic<long> g_connectMilliseconds{ImageDownloadLimits{}.connectMilliseconds};
std::atomic<long> g_totalMilliseconds{ImageDownloadLimits{}.totalMilliseconds};
std::atomic<long long> g_maxBytes{ImageDownloadLimits{}.maxBytes};
std::atomic<long> g_maxRedirects{ImageDownloadLimits{}.maxRedirects};

Pixbuf LoadPixbuf(const std::string& path) {
  return Pixbuf(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
}

// The writable format whose MIME type is image/bmp, if the loaders have one.
const char* BmpFormatName() {
  static std::string name = [] {
    std::string found;
    GSList* formats = gdk_pixbuf_get_formats();
    for (GSList* item = formats; item != nullptr && found.empty(); item = item->next) {
      auto* format = static_cast<GdkPixbufFormat*>(item->data);
      if (!gdk_pixbuf_format_is_writable(format)) continue;
      gchar** types = gdk_pixbuf_format_get_mime_types(format);
      for (gchar** type = types; type != nullptr && *type != nullptr; ++type)
        if (std::string(*type) == "image/bmp") {
          gchar* formatName = gdk_pixbuf_format_get_name(format);
          found = formatName;
          g_free(formatName);
          break;
        }
      g_strfreev(types);
    }
    g_slist_free(formats);
    return found;
  }();
  return name.empty() ? nullptr : name.c_str();
}

// Scales `source` to the target size, dithers it and saves the BMP.
bool ScaleDitherSave(GdkPixbuf* source, const std::string& convertedPath, int width, int height,
                     const ImageLog& log) {
  Pixbuf scaled;
  if (width > 0 && height > 0)
    scaled.reset(gdk_pixbuf_scale_simple(source, width, height, GDK_INTERP_HYPER));
  if (!scaled) {
    log(u"缩放图片失败");
    return false;
  }
  DitherToBlackWhite(gdk_pixbuf_get_pixels(scaled.get()), gdk_pixbuf_get_width(scaled.get()),
                     gdk_pixbuf_get_height(scaled.get()), gdk_pixbuf_get_rowstride(scaled.get()),
                     gdk_pixbuf_get_n_channels(scaled.get()));
  const char* format = BmpFormatName();
  if (format == nullptr) return false;
  if (!gdk_pixbuf_save(scaled.get(), convertedPath.c_str(), format, nullptr, nullptr)) {
    unlink(convertedPath.c_str());  // no half-written picture for later jobs to reuse
    return false;
  }
  return true;
}

}  // namespace

ImageDownloadLimits CurrentImageDownloadLimits() {
  return {g_connectMilliseconds.load(), g_totalMilliseconds.load(), g_maxBytes.load(),
          g_maxRedirects.load()};
}

void SetImageDownloadLimits(const ImageDownloadLimits& limits) {
  g_connectMilliseconds = limits.connectMilliseconds;
  g_totalMilliseconds = limits.totalMilliseconds;
  g_maxBytes = limits.maxBytes;
  g_maxRedirects = limits.maxRedirects;
}

std::string ImageFileNameForUrl(const std::string& url) {
  size_t slash = url.rfind('/');
  std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  return name;
}

std::string ConvertedImagePath(const std::string& downloadedPath, int width, int height) {
  // Only a dot of the file name counts; one in a folder name would put the
  // converted file elsewhere.
  size_t dot = downloadedPath.rfind('.');
  size_t slash = downloadedPath.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return downloadedPath.substr(0, dot) + std::to_string(width) + std::to_string(height) + ".bmp";
}

ImageFetcher::ImageFetcher(ImageLog log) : log_(std::move(log)) {
  if (!log_) log_ = [](const std::u16string& text) { WriteSoftwareLog(text); };
}

bool ImageFetcher::download(const std::u16string& url) {
  const std::string name = ImageFileNameForUrl(Utf16ToUtf8(url));
  if (name.empty()) return false;
  const std::string localPath = ProgramWriteDirectory() + name;
  if (FileExists(localPath)) {
    downloadedPath_ = localPath;
    return true;
  }

  CurlHandle transfer = NewCurlHandle();
  if (!transfer) return false;
  const CurlLibrary& curl = *Curl();
  const std::string transferUrl = WideToPrinterText(url);

  // The picture arrives under a temporary name and takes its own name only
  // when complete: a file cut short (the client may exit mid-download) must
  // not be taken for a downloaded picture by later jobs.
  std::string partPath = ProgramWriteDirectory() + ".image-download-XXXXXX";
  errno = 0;
  int fd = mkstemp(partPath.data());
  if (fd >= 0) fchmod(fd, 0644);
  std::unique_ptr<FILE, FileCloser> file(fd >= 0 ? fdopen(fd, "wb") : nullptr);
  if (!file) {
    const int error = errno;
    if (fd >= 0) {
      close(fd);
      unlink(partPath.c_str());
    }
    log_(Utf8ToUtf16(localPath) + u"  errorCode:" + Utf8ToUtf16(std::to_string(error)));
    return false;
  }

  const ImageDownloadLimits limits = CurrentImageDownloadLimits();
  DownloadSink sink{file.get(), static_cast<unsigned long long>(std::max(0LL, limits.maxBytes))};
  CURL* handle = transfer.get();
  curl.setopt(handle, CURLOPT_URL, transferUrl.c_str());
  curl.setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
  curl.setopt(handle, CURLOPT_WRITEDATA, &sink);
  curl.setopt(handle, CURLOPT_WRITEFUNCTION, WriteToFile);
  curl.setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl.setopt(handle, CURLOPT_MAXREDIRS, limits.maxRedirects);
  // A declared size over the limit ends the transfer before it starts; the
  // sink stops the rest (no length, or content decoding).
  curl.setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  curl.setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, limits.connectMilliseconds);
  curl.setopt(handle, CURLOPT_TIMEOUT_MS, limits.totalMilliseconds);
  // Time limits must not use signals on a worker thread.
  curl.setopt(handle, CURLOPT_NOSIGNAL, 1L);

  bool succeeded = false;
  CURLcode code = curl.perform(handle);
  if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    log_(u"打印图片超过" + Utf8ToUtf16(std::to_string(limits.maxBytes >> 20)) +
         u"MB，已停止下载：" + url);
  } else if (code != CURLE_OK) {
    std::u16string text = AnsiToWide(curl.strerror(code));
    log_(text.empty() ? Utf8ToUtf16(curl.strerror(code)) : text);
  } else {
    char* contentType = nullptr;
    succeeded = curl.getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK &&
                contentType != nullptr &&
                std::string(contentType).find("image") != std::string::npos;
  }
  transfer.reset();
  bool closed = fclose(file.release()) == 0;
  if (succeeded && closed) {
    if (rename(partPath.c_str(), localPath.c_str()) == 0) {
      downloadedPath_ = localPath;
      return true;
    }
    log_(Utf8ToUtf16(localPath) + u"  errorCode:" + Utf8ToUtf16(std::to_string(errno)));
  }
  unlink(partPath.c_str());
  return false;
}

void ImageFetcher::scaleByPercent(int percent) {
  Pixbuf source = LoadPixbuf(downloadedPath_);
  if (!source) {
    log_(u"打开下载源图片失败");
    return;
  }
  const int64_t width = static_cast<int64_t>(percent) * kImageLineDots / 100;
  const int64_t height =
      width * gdk_pixbuf_get_height(source.get()) / gdk_pixbuf_get_width(source.get());
  const std::string convertedPath =
      ConvertedImagePath(downloadedPath_, static_cast<int>(width), static_cast<int>(height));
  if (convertedPath.empty()) return;
  if (FileExists(convertedPath)) {
    resultPath_ = convertedPath;
    return;
  }
  if (ScaleDitherSave(source.get(), convertedPath, static_cast<int>(width),
                      static_cast<int>(height), log_))
    resultPath_ = convertedPath;
}

void ImageFetcher::scaleToSize(int width, int height) {
  const std::string convertedPath = ConvertedImagePath(downloadedPath_, width, height);
  if (convertedPath.empty()) return;
  if (FileExists(convertedPath)) {
    resultPath_ = convertedPath;
    return;
  }
  Pixbuf source = LoadPixbuf(downloadedPath_);
  if (!source) {
    log_(u"打开下载源图片失败");
    return;
  }
  if (ScaleDitherSave(source.get(), convertedPath, width, height, log_))
    resultPath_ = convertedPath;
}

namespace {

// The three weighted channels of every byte value, each the very product the
// gray formula takes, so their sum is bit for bit the formula's own.
struct GrayWeights {
  double red[256], green[256], blue[256];
};

const GrayWeights& Weights() {
  static const GrayWeights weights = [] {
    GrayWeights w;
    for (int v = 0; v < 256; ++v) {
      w.red[v] = v * 0.299;
      w.green[v] = v * 0.587;
      w.blue[v] = v * 0.114;
    }
    return w;
  }();
  return weights;
}

// 255 for a value that prints white (128 and up), else 0. Which way a pixel
// goes is as good as random, so here and for the errors the loops are
// written to compile to selects, not branches: a mispredicted branch costs
// more than the whole pixel.
int WhiteLevel(int value) { return -static_cast<int>(value >= 128) & 255; }

// One row: gray values in `row` out of the pixels, then the errors, then the
// levels (0 or 255) back into the pixels. Only the first and the last pass
// touch the pixels, so the error passes work on ints that no byte write can
// change behind the compiler's back.
template <size_t kStep>
void DitherRow(uint8_t* line, size_t columns, size_t step, bool oddRow, std::vector<int>& row,
               std::vector<int>& even, std::vector<int>& odd) {
  if (kStep != 0) step = kStep;
  const GrayWeights& w = Weights();
  for (size_t x = 0; x < columns; ++x) {
    const uint8_t* pixel = line + x * step;
    row[x] = static_cast<int>(w.green[pixel[1]] + w.red[pixel[0]] + w.blue[pixel[2]]);
  }
  if (oddRow) {
    // 3/8 of the pixel above, 1/4 above-left, 3/8 of the pixel to the left.
    int left = 0;
    for (size_t x = 0; x < columns; ++x) {
      const int value = row[x] + (3 * even[x + 1] + 2 * even[x] + 3 * left) / 8;
      left = value >= 128 ? value - 255 : value;
      odd[x + 1] = left;
      row[x] = WhiteLevel(value);
    }
  } else {
    // 1/4 above-right, 3/8 above, and 3/8 of entry x + 2 of this row's own
    // buffer, read before it is rewritten: the error of pixel x + 1 two rows up.
    for (size_t x = 0; x < columns; ++x) {
      const int value = row[x] + (2 * odd[x + 2] + 3 * odd[x + 1] + 3 * even[x + 2]) / 8;
      even[x + 1] = value >= 128 ? value - 255 : value;
      row[x] = WhiteLevel(value);
    }
  }
  for (size_t x = 0; x < columns; ++x) {
    uint8_t* pixel = line + x * step;
    pixel[0] = pixel[1] = pixel[2] = static_cast<uint8_t>(row[x]);
  }
}

}  // namespace

void DitherToBlackWhite(uint8_t* pixels, int width, int height, int rowStride, int channels) {
  if (pixels == nullptr || width <= 0 || height <= 0 || channels < 3) return;
  const size_t columns = static_cast<size_t>(width);
  // Error of pixel x at x + 1, the two outer entries staying 0: even rows
  // write theirs into `even`, odd rows into `odd`. The kernel's weights are
  // eighths, so the sums are exact in integers and their division by 8
  // truncates as the weights in floating point did.
  std::vector<int> even(columns + 2, 0);
  std::vector<int> odd(columns + 2, 0);
  std::vector<int> row(columns);
  // Pictures come with three or four channels; those get a loop of their own.
  auto dither = channels == 4 ? DitherRow<4> : channels == 3 ? DitherRow<3> : DitherRow<0>;
  for (int y = 0; y < height; ++y)
    dither(pixels + static_cast<ptrdiff_t>(y) * rowStride, columns, static_cast<size_t>(channels),
           (y & 1) != 0, row, even, odd);
}

PreparedReceiptImage PrepareReceiptImage(const std::u16string& url, const ReceiptImageSize& size,
                                         const ImageLog& log) {
  PreparedReceiptImage prepared;
  ImageFetcher fetcher(log);
  if (!fetcher.download(url)) {
    if (log)
      log(u"  打印图片下载失败");
    else
      WriteSoftwareLog(u"  打印图片下载失败");
    return prepared;
  }
  prepared.downloaded = true;
  if (size.byPercent)
    fetcher.scaleByPercent(size.percent);
  else
    fetcher.scaleToSize(size.width, size.height);
  prepared.bmpPath = fetcher.resultPath();
  return prepared;
}

}  // namespace vorna
