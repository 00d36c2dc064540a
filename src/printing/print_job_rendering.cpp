/*
 * Builds the renderer hook the runner uses: render runs RenderReceipt with the paper width and a
 * downloading image preparer, moves the bytes out and returns its result code, and
 * substituteCopyNumber rewrites one copy's bytes in place.
 */
#include "printing/print_job_runner.h"

#include "printing/receipt/receipt.h"
#include "printing/receipt_image_step.h"

namespace vorna {

ReceiptRendering DefaultReceiptRendering() {
  ReceiptRendering rendering;
  rendering.render = [](const std::u16string& templateText, int32_t paperWidth,
                        std::string& bytes) {
    ReceiptRenderOptions options;
    options.paperWidth = paperWidth;
    options.prepareImage = DownloadingImagePreparer();
    RenderedReceipt rendered = RenderReceipt(templateText, options);
    bytes = std::move(rendered.bytes);
    return rendered.result;
  };
  rendering.substituteCopyNumber = [](std::string& bytes, int copy) {
    bytes = SubstituteCopyNumber(std::move(bytes), copy);
  };
  return rendering;
}

}  // namespace vorna
