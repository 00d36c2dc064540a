// The tag layout's lengths, and its decoder's fuzz entry over seeds and
// mutations in every build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/tags/tag_layout.h"
#include "fuzz_mutations.h"

namespace vorna {
namespace {

// TagDataLength takes two bytes per unit and rounds up to whole 8-byte blocks, so 5 units (10
// bytes) give 16. TagDataToRead caps the stored length at 96 before checking that it is a multiple
// of 8, so 97 still reads 96, while 12, 90 and 7 give nullopt.
TEST(TagLayout, LengthsWrittenAndRead) {
  const struct {
    size_t units;
    uint32_t length;
  } written[] = {{0, 0}, {1, 8}, {4, 8}, {5, 16}, {8, 16}, {47, 96}, {48, 96}};
  for (const auto& c : written) EXPECT_EQ(TagDataLength(c.units), c.length) << c.units;
  const struct {
    uint32_t stored;
    std::optional<uint32_t> read;
  } read[] = {{0, 0},
              {8, 8},
              {96, 96},
              {97, 96},
              {0xfffffff8u, 96},
              {12, std::nullopt},
              {90, std::nullopt},
              {7, std::nullopt}};
  for (const auto& c : read) EXPECT_EQ(TagDataToRead({c.stored, 0, 0}), c.read) << c.stored;
}

// The header holds the lowest int32 and a negative fraction to show both survive bit for bit. Name
// bytes go two per unit, as the expected bytes show, with zeros padding 6 bytes up to 8.
TEST(TagLayout, RecordsGoOnAndComeBackBitForBit) {
  const TagHeader header{16, -2147483647 - 1, -0.1};
  const TagHeader back = DecodeTagHeader(EncodeTagHeader(header));
  EXPECT_EQ(back.length, header.length);
  EXPECT_EQ(back.number, header.number);
  EXPECT_EQ(back.price, header.price);
  const std::vector<uint8_t> name = EncodeTagName(u"苹果A");
  ASSERT_EQ(name.size(), 8u);
  EXPECT_EQ(name, (std::vector<uint8_t>{0xf9, 0x82, 0x9c, 0x67, 'A', 0, 0, 0}));
  EXPECT_EQ(DecodeTagName(name.data(), name.size()), u"苹果A");
}

// The stored length is taken as given, not from the name, so seeds can carry lengths that are
// capped (97, 0xfffffff8) or rejected (12).
std::string Seed(uint32_t length, const std::u16string& name) {
  const TagHeaderBytes header = EncodeTagHeader({length, 1, 2.5});
  const std::vector<uint8_t> bytes = EncodeTagName(name);
  return std::string(header.begin(), header.end()) + std::string(bytes.begin(), bytes.end());
}

TEST(TagLayout, FuzzEntryOverSeedsAndMutations) {
  const std::vector<std::string> seeds = {
      Seed(0, u""),
      Seed(8, u"梨"),
      Seed(96, std::u16string(48, u'名')),
      Seed(97, u"x"),
      Seed(12, u"abc"),
      Seed(0xfffffff8u, std::u16string(48, u'y')),
      std::string(16, '\xff'),
      std::string(3, '\x01'),
  };
  EXPECT_GT(test::RunFuzzEntry(seeds, {std::string(8, '\0'), "\x60\x00\x00\x00"}, 20000, 5), 0);
}

}  // namespace
}  // namespace vorna
