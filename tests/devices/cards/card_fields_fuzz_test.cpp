// Runs the field decoder's fuzz entry over seeds and mutations of them in
// every build, and checks the decoder on the layouts a card can hold.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "devices/cards/card_fields.h"

// Defined by the fuzz entry file and called here as a plain function.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace vorna {
namespace {

// Lays out a fuzz input: the length as four little-endian bytes (5 gives 05 00 00 00), then the
// encoded text blocks.
std::string Input(uint32_t length, const std::u16string& text) {
  std::string input;
  for (int i = 0; i < 4; ++i) input.push_back(static_cast<char>(length >> (8 * i)));
  for (const CardBlock& block : FieldTextBlocks(text))
    input.append(reinterpret_cast<const char*>(block.data()), block.size());
  return input;
}

TEST(CardFields, DecodingGivesWholeCharactersWithinTheLength) {
  const struct {
    uint32_t length;
    std::u16string stored, expected;
  } cases[] = {
      {6, u"ABC", u"ABC"},
      {5, u"ABC", u"AB"},  // an odd length: whole characters only
      {16, u"12345678", u"12345678"},
      {18, u"123456789", u"123456789"},
      {32, u"一二三四五六七八九十一二三四五六", u"一二三四五六七八九十一二三四五六"},
      {2, u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<CardBlock> blocks = FieldTextBlocks(c.stored);
    // Padded to two blocks so decoding always has a second block to read.
    blocks.resize(2);
    // Up to 16 bytes fit one block; 17 to 32 need two.
    ASSERT_EQ(FieldTextBlockCount(static_cast<int32_t>(c.length)), c.length > 16 ? 2 : 1);
    EXPECT_EQ(FieldTextFromBlocks(static_cast<int32_t>(c.length), blocks.data()), c.expected);
  }
  // Negative lengths and lengths above 32 ask for no blocks.
  for (int32_t length : {-1, 33, 200, INT32_MIN, INT32_MAX})
    EXPECT_EQ(FieldTextBlockCount(length), 0);
  // Seventeen characters are 34 bytes, more than two blocks hold, so encoding gives nothing.
  EXPECT_TRUE(FieldTextBlocks(u"12345678901234567").empty());
}

TEST(CardFields, FuzzEntryOverSeedsAndMutations) {
  const std::vector<std::string> seeds = {
      Input(0, u""),
      Input(5, u"ABC"),
      Input(16, u"12345678"),
      Input(17, u"123456789"),
      Input(32, u"王小明王小明王小明王小明王小明王"),
      Input(33, u"x"),
      Input(0x80000000u, u"x"),
      std::string(36, '\xff'),
  };
  // A fixed seed makes every mutation the same on each run.
  std::mt19937 random(11);
  for (const std::string& seed : seeds) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
    for (int round = 0; round < 2000; ++round) {
      std::string input = seed;
      const int flips = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < flips && !input.empty(); ++i)
        input[random() % input.size()] ^= static_cast<char>(1 + random() % 255);
      // About a quarter of the rounds also cut the input short, possibly to nothing.
      if (random() % 4 == 0) input.resize(random() % (input.size() + 1));
      // Any abort inside the entry ends the process and so fails the test.
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
  }
}

}  // namespace
}  // namespace vorna
