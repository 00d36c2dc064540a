// Runs the fuzz entry over seeds and thousands of mutations of them, so
// every build covers it even without a fuzzing compiler.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "fuzz_mutations.h"
#include "receipt_bytes.h"

namespace vorna {
namespace {

using receipt_test::Block;

// Runs the receipt fuzz entry over hand-built seeds and over mutations spliced from template
// tokens, and expects the run to report a positive count. Input builds the entry's input layout:
// one selector byte, then the template, then a NUL and the BMP only when a BMP is given, so seeds
// without an image also test the path with no image. The entry picks the paper from the selector's
// low two bits and the copy number from the rest, so selectors 0 to 3 cover all four papers with
// copy 0, and 4 to 6 reach copy 1.
std::string Input(uint8_t selector, const std::string& templateText,
                  const std::string& bmp = std::string()) {
  std::string input(1, static_cast<char>(selector));
  input += templateText;
  if (!bmp.empty()) input += std::string(1, '\0') + bmp;
  return input;
}

// A 2 x 30 24-bit BMP, all black.
std::string SmallBmp() {
  // 54 header bytes, then 30 rows of 8 bytes each: two 3-byte pixels padded to a multiple of four.
  // The pixel bytes stay zero, which is what makes the image all black.
  std::string s(54 + 8 * 30, '\0');
  const uint8_t header[] = {'B', 'M', 0, 0, 0, 0, 0, 0,  0, 0, 54, 0, 0, 0,  40,
                            0,   0,   0, 2, 0, 0, 0, 30, 0, 0, 0,  1, 0, 24, 0};
  std::copy(std::begin(header), std::end(header), s.begin());
  return s;
}

std::vector<std::string> Seeds() {
  const std::string row = Block("td w40 bold middle", "一二三四五六七八九十一二") +
                          Block("td w20 right", "2") + Block("td dw", "12.50");
  return {
      Input(0, ""),
      Input(1, "plain text, no blocks"),
      Input(2, Block("bold middle", "AB") + Block("dividing dw", "=") + Block("joint", "*合计")),
      Input(0, row + Block("tr", "") + row),
      Input(1, row + Block("br", "") + Block("td", "") + Block("td", "x")),
      Input(2, Block("img middle w50", "logo.png") + Block("img width200 height80", "x"),
            SmallBmp()),
      Input(3, Block("img w50", "a") + Block("joint", "*"), SmallBmp().substr(0, 40)),
      Input(4, "<!--table td>1</table-->"),
      Input(5, "<!--table \"td\">1"),
      Input(6, Block("", "第_LIAN_NUM_联 _lian_num_") + Block("td w2", "AB") + Block("td", "C")),
  };
}

const char* const kTokens[] = {
    "<!--table",   "</table-->", "\"",     "'",        ">",         " ",          "td",
    "tr",          "img",        "joint",  "dividing", "br",        "dw",         "dh",
    "dwh",         "bold",       "middle", "right",    "underline", "w",          "w99",
    "w2147483647", "width",      "height", "中",       "\n",        "_LIAN_NUM_", "_lian_num_"};

TEST(ReceiptFuzz, EveryInputEndsInBytesOrResult3) {
  const std::vector<std::string> tokens(std::begin(kTokens), std::end(kTokens));
  EXPECT_GT(test::RunFuzzEntry(Seeds(), tokens, 20000, 30), 0);
}

}  // namespace
}  // namespace vorna
