// Runs the scale's fuzz entry over seeds and mutations of them, so every
// build covers it even without a fuzzing compiler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz_mutations.h"

namespace {

const std::string kRecord = std::string("\n\r") + " 1234  " + " 1250  " + "  1543";

std::vector<std::string> Seeds() {
  // Assembly scripts: an op byte (kind in its low 3 bits, length - 1 above), then the bytes.
  auto piece = [](const std::string& bytes) {
    return std::string(1, static_cast<char>(((bytes.size() - 1) << 3) | 0)) + bytes;
  };
  return {
      "\x00" + kRecord + kRecord,
      "\x00" + std::string(22, 'x') + kRecord,
      "\x00" + std::string(23, 'x') + kRecord,
      "\x00" + kRecord.substr(0, 7) + "0" + kRecord.substr(8) + kRecord,
      "\x00" + std::string(44, '\xB0'),
      "\x01" + piece(kRecord) + "\x03\x04\x05" + piece(kRecord),
      "\x01" + piece(kRecord.substr(0, 10)) + "\x06",
      "\x01" + piece(kRecord.substr(0, 30)) + "\x07",
      "\x01" + piece(std::string(30, '~')) + piece(std::string(14, '#')),
  };
}

TEST(ScaleFuzz, ChunksAndTheirAssemblyKeepTheRules) {
  // A record's own bytes are the tokens worth putting in.
  EXPECT_GT(vorna::test::RunFuzzEntry(Seeds(), {"\n\r", "  ", " ", "."}, 50000, 10), 1000);
}

}  // namespace
