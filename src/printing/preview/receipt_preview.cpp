/*
 * Turns ESC/POS job bytes into a dot picture of the receipt, and the picture's report into words.
 * DrawReceipt feeds each job in turn to one PrinterModel sized for the paper's print line, stops
 * as soon as Feed says the paper is full, and then takes the picture with its report.
 * DrawReceiptFiles maps each path and keeps every mapping alive until drawing ends, because the
 * jobs are views into them. EncodePng and WritePng turn a picture into a PNG.
 */
#include "printing/preview/receipt_preview.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "printing/preview/png_file.h"
#include "printing/preview/printer_model.h"

namespace vorna {
namespace {

// Lets a unique_ptr drop the GLib mapping's reference on every return path, including early ones.
struct MappedFileRelease {
  void operator()(GMappedFile* file) const { g_mapped_file_unref(file); }
};
using MappedFile = std::unique_ptr<GMappedFile, MappedFileRelease>;

// The job number appears only when more than one job was fed: offset 12 in job 2 reads "at byte 12
// of job 2", while a single job reads "at byte 12".
std::string Place(const PreviewReport& report, const PreviewPlace& place) {
  std::string text = "at byte " + std::to_string(place.offset);
  if (report.jobs > 1) text += " of job " + std::to_string(place.job);
  return text;
}

// The singular is used only for exactly 1, so Count(0, ...) gives "0 unknown commands".
std::string Count(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Opened without blocking and checked before mapping, so a FIFO or a device
// named by mistake is refused instead of waited on or read forever.
MappedFile MapRegularFile(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat info;
  MappedFile file;
  GError* failure = nullptr;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = path + " is not a regular file";
  } else {
    // FALSE asks for a read-only mapping; on failure the GError's message, if any, goes into the
    // reason.
    file.reset(g_mapped_file_new_from_fd(fd, FALSE, &failure));
    if (!file) error = "cannot read " + path + ": " + (failure ? failure->message : "");
    g_clear_error(&failure);
  }
  // The descriptor is closed on every path after open succeeds, whether or not a mapping was made.
  close(fd);
  return file;
}

}  // namespace

int PreviewLineDots(int paperWidth) { return paperWidth == 80 ? 576 : 384; }

// One model serves all jobs, so settings carry over between them; jobs after a full paper are
// never fed and are not counted in report.jobs.
ReceiptPicture DrawReceipt(std::span<const std::string_view> jobs, int paperWidth) {
  preview::PrinterModel printer(PreviewLineDots(paperWidth));
  for (std::string_view job : jobs)
    if (!printer.Feed(job)) break;
  return printer.TakePicture();
}

ReceiptPicture DrawReceipt(std::string_view bytes, int paperWidth) {
  return DrawReceipt(std::span<const std::string_view>(&bytes, 1), paperWidth);
}

std::optional<ReceiptPicture> DrawReceiptFiles(const std::vector<std::string>& paths,
                                               int paperWidth, std::string& error) {
  // The mappings must outlive the DrawReceipt call below. On a failed path, `error` is already set
  // and the earlier mappings are released with the vector.
  std::vector<MappedFile> files;
  std::vector<std::string_view> jobs;
  for (const std::string& path : paths) {
    files.push_back(MapRegularFile(path, error));
    if (!files.back()) return std::nullopt;
    // An empty file maps to no contents at all.
    const char* contents = g_mapped_file_get_contents(files.back().get());
    jobs.emplace_back(contents ? contents : "", g_mapped_file_get_length(files.back().get()));
  }
  return DrawReceipt(jobs, paperWidth);
}

std::string EncodePng(const ReceiptPicture& picture) {
  return preview::EncodeMonochromePng(picture.dots.data(), picture.width, picture.height,
                                      picture.stride);
}

bool WritePng(const ReceiptPicture& picture, const std::string& path) {
  const std::string png = EncodePng(picture);
  // If the encoder fails, nothing is written and no file is created or truncated.
  if (png.empty()) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(png.data(), static_cast<std::streamsize>(png.size()));
  file.close();
  // After close, the stream state reflects a failed open, write or close.
  return static_cast<bool>(file);
}

std::string DescribeReport(const PreviewReport& report, std::string_view linePrefix) {
  std::string text;
  // Each problem gets its own line, prefixed and ending in a newline; the order is unknown,
  // truncated, ignored, unprinted line, then height cap.
  auto line = [&](const std::string& words) { text += std::string(linePrefix) + words + "\n"; };
  if (report.unknownCommands > 0)
    line(Count(report.unknownCommands, "unknown command", "unknown commands") +
         " drawn as nothing, the first " + Place(report, report.firstUnknown));
  if (report.truncatedCommands > 0)
    line(Count(report.truncatedCommands, "command", "commands") +
         " cut short by the end of the bytes, the first " + Place(report, report.firstTruncated));
  if (report.ignoredCommands > 0)
    line(Count(report.ignoredCommands, "image or cut", "images or cuts") +
         " that a printer ignores after unprinted text on the line, the first " +
         Place(report, report.firstIgnored));
  if (report.lineLeftUnprinted)
    line("the bytes end in a line without a line feed: a printer does not print it yet");
  if (report.heightCapped)
    line("the picture stops at " + std::to_string(kPreviewMaxHeightDots) +
         " dots (about 8 m of paper); the rest is not drawn");
  return text;
}

}  // namespace vorna
