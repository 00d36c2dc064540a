// The number parsers' fuzz entry over seeds and their mutations, so every
// build runs it.
#include <gtest/gtest.h>

#include <string>

#include "fuzz_mutations.h"

namespace {

TEST(CallNumberFuzz, MutatedDatagramsAndEventTexts) {
  const std::vector<std::string> seeds = {
      "tel:13912345678",
      "tel:+8613912345678",
      "tel:" + std::string(80, '1'),
      std::string("tel:12\0 34", 10),
      "0139-1234-5678",
      "+86 139 1234 5678",
      std::string(700, '-'),
  };
  const std::vector<std::string> tokens = {"tel:", "+86", "-", " ", std::string(1, '\0')};
  EXPECT_GT(vorna::test::RunFuzzEntry(seeds, tokens, 21000, 30), 0);
}

}  // namespace
