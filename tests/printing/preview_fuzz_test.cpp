// Runs the receipt picture fuzz entry over real receipts and command samples
// and thousands of mutations of them, in every build.
#include <gtest/gtest.h>

#include "fuzz_mutations.h"
#include "picture_checks.h"

namespace vorna {
namespace {

using receipt_test::Bytes;

// Prepends the selector byte that the fuzz entry reads first. Its low two bits index kPapers, bit
// 4 splits the rest into two jobs, and bit 8 asks for a PNG. So selector 5 gives 76 mm in two
// jobs, 10 gives 80 mm with a PNG, and 0 gives 58 mm as one job.
std::string Input(uint8_t selector, const std::string& bytes) {
  return std::string(1, static_cast<char>(selector)) + bytes;
}

TEST(ReceiptPictureFuzz, AnyBytesDrawWithinBounds) {
  // Each real receipt gets a selector whose paper matches the width it was rendered for, so these
  // seeds start from well-formed input.
  const std::vector<std::string> seeds = {
      Input(0, picture_test::RealReceiptBytes(58)),
      Input(5, picture_test::RealReceiptBytes(76)),
      Input(10, picture_test::RealReceiptBytes(80)),
      Input(8, Bytes({0x1D, 'v', '0', 3, 2, 0, 4, 0, 0xF0, 0x0F, 0xAA, 0x55, 1, 2, 3, 4}) + "\n"),
      Input(1, Bytes({0x1B, 'D',  2,    4,    8,   0,  '\t', 'A',  '\t', 'B', 0x1D, '!', 0x77,
                      0xD6, 0xD0, '\n', 0x1D, 'V', 66, 9,    0x1B, 'p',  0,   50,   50})),
      Input(4, Bytes({0x1D, 'k',  4,   'A',  'B',  0,    0x1D, '(', 'k', 3, 0,    1,    2,
                      3,    0x1C, '.', 0xB0, 0xA1, 0x1B, '*',  0,   2,   0, 0xFF, 0x81, '\n'})),
  };
  const std::vector<std::string> tokens = {
      "\x1B@",
      "\x1B!",
      "\x1C!",
      "\x1D!",
      "\x1B*\x21",
      "\x1B*",
      "\x1Dv0",
      "\x1B"
      "D",
      "\t",
      "\n",
      "\x1BJ",
      "\x1B"
      "d",
      "\x1DV",
      "\x1Bi",
      "\x1Bp",
      "\x10\x14\x01",
      "\x1C&",
      "\x1C.",
      "\x1B"
      "a",
      "\x1B"
      "3",
      "\x1Dk",
      "\x1D(k",
      "\x1D"
      "8L",
      "\x1Cq",
      "\x1B&",
      "\xD6\xD0",
      "\xFF\xFF",
  };
  EXPECT_GT(test::RunFuzzEntry(seeds, tokens, 10000, 20), 0);
}

}  // namespace
}  // namespace vorna
