// Fuzz entry for receipt pictures: any bytes are printer input. The first
// byte picks the paper, whether the rest is two jobs, and whether the picture
// is also encoded as PNG. A picture out of its bounds aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "printing/preview/receipt_preview.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "receipt picture fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorna;
  if (size == 0) return 0;
  static constexpr int kPapers[] = {58, 76, 80, 57};
  const int paper = kPapers[data[0] & 3];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string_view> jobs = {rest};
  if (data[0] & 4) jobs = {rest.substr(0, rest.size() / 2), rest.substr(rest.size() / 2)};

  const ReceiptPicture picture = DrawReceipt(jobs, paper);
  if (picture.width != PreviewLineDots(paper) + 2 * kPreviewMarginDots) Fail("width");
  if (picture.height < 1 || picture.height > kPreviewMaxHeightDots) Fail("height");
  if (picture.dots.size() != static_cast<size_t>(picture.height) * picture.stride) Fail("dots");
  const PreviewReport& report = picture.report;
  if (report.jobs < 1 || report.jobs > static_cast<int>(jobs.size())) Fail("jobs");
  if (report.truncatedCommands > report.jobs) Fail("more cut commands than jobs");
  if ((report.unknownCommands > 0) != (report.firstUnknown.offset >= 0)) Fail("unknown place");
  if (report.Clean() != DescribeReport(report).empty()) Fail("report text");
  if (data[0] & 8) {
    const std::string png = EncodePng(picture);
    if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) Fail("png");
  }
  return 0;
}
