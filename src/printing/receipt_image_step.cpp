/*
 * Builds the renderer's image step, which turns an img element into the path of a printable BMP or
 * drops the element.
 */
#include "printing/receipt_image_step.h"

#include "config/text_encoding.h"
#include "printing/receipt/image_size_attribute.h"
#include "printing/receipt_image.h"

namespace vorna {

ImagePreparer DownloadingImagePreparer() {
  return [](const ReceiptElement& image, const ReceiptLog& log) -> std::optional<std::u16string> {
    std::optional<ImageSizeAttribute> size = ParseImageSizeAttribute(image.attributes);
    if (!size) {
      log(u"  img  没有尺寸属性");
      return std::nullopt;
    }
    PreparedReceiptImage prepared =
        PrepareReceiptImage(std::u16string(image.content),
                            {size->byPercent, size->percent, size->width, size->height}, log);
    // A failed download drops the element; a failed conversion still returns a path, empty,
    // because bmpPath is empty then.
    if (!prepared.downloaded) return std::nullopt;
    return Utf8ToUtf16(prepared.bmpPath);
  };
}

}  // namespace vorna
