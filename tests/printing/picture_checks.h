#pragma once
// Looking at receipt pictures in tests: where the ink is, how much of it,
// and the bytes of a real receipt to draw.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "config/text_encoding.h"
#include "printing/preview/receipt_preview.h"
#include "printing/receipt/receipt.h"
#include "receipt_bytes.h"

namespace vorna::picture_test {

// A rectangle of the picture; right and bottom are exclusive.
struct Area {
  int left = 0, top = 0, right = 0, bottom = 0;
};

inline Area Whole(const ReceiptPicture& picture) { return {0, 0, picture.width, picture.height}; }

// The ink's bounding box inside `area`; an empty area when there is none.
inline Area InkBox(const ReceiptPicture& picture, Area area) {
  Area box{area.right, area.bottom, area.left, area.top};
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (picture.Ink(x, y)) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  return box;
}
inline Area InkBox(const ReceiptPicture& picture) { return InkBox(picture, Whole(picture)); }

inline int InkCount(const ReceiptPicture& picture, Area area) {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) count += picture.Ink(x, y) ? 1 : 0;
  return count;
}
inline int InkCount(const ReceiptPicture& picture) { return InkCount(picture, Whole(picture)); }

// The print line's rows from `top` to `bottom`.
inline Area PrintRows(const ReceiptPicture& picture, int top, int bottom) {
  return {picture.printLeft, top, picture.printLeft + picture.printWidth, bottom};
}

// Bytes the renderer makes for a receipt with a header, a divider, a table
// with a long first cell, a joint line, double sizes, bold, underline and a
// 40 x 30 image (a checkerboard of 5-dot squares).
inline std::string RealReceiptBytes(int paper) {
  using receipt_test::Block;
  const std::string text =
      Block("middle dwh", "维尔纳小店") + Block("", "单号 A1001 第_lian_num_联") +
      Block("dividing", "") + Block("td w50 bold", "商品") + Block("td w20 middle", "数量") +
      Block("td w30 right", "金额") + Block("tr", "") +
      Block("td w50", "进口车厘子礼盒装特级大果") + Block("td w20 middle", "2") +
      Block("td w30 right", "128.00") + Block("tr", "") + Block("joint", "*合计") +
      Block("underline right", "实收 130.00") + Block("img middle w10", "checkerboard") +
      Block("dw", "谢谢 Thanks");
  SetPrinterCodePage(kCodePageGbk);
  ReceiptRenderOptions options;
  options.paperWidth = paper;
  options.log = [](const std::u16string&) {};
  options.prepareImage = [](const ReceiptElement& image,
                            const ReceiptLog&) -> std::optional<std::u16string> {
    return std::u16string(image.content);
  };
  options.loadBitmap = [](const std::u16string&) {
    MonoBitmap bitmap{40, 30, std::vector<uint8_t>(40 * 30)};
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) bitmap.black[y * 40 + x] = ((x / 5 + y / 5) % 2) != 0;
    return bitmap;
  };
  return SubstituteCopyNumber(RenderReceipt(Utf8ToUtf16(text), options).bytes, 1);
}

}  // namespace vorna::picture_test
