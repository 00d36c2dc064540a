// Runs the scale's fuzz entry over seeds and mutations of them, so every
// build covers it even without a fuzzing compiler.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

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

std::string Mutate(std::string input, std::mt19937& random) {
  const int steps = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < steps; ++i) {
    const size_t at = input.empty() ? 0 : random() % (input.size() + 1);
    switch (random() % 4) {
      case 0:  // a record's own bytes
        input.insert(at, random() % 2 ? "\n\r" : "  ");
        break;
      case 1:
        if (at < input.size()) input[at] ^= static_cast<char>(1 + random() % 255);
        break;
      case 2:
        input.erase(at, random() % 8);
        break;
      default:
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>(random()));
        break;
    }
  }
  if (input.size() > 512) input.resize(512);
  return input;
}

TEST(ScaleFuzz, ChunksAndTheirAssemblyKeepTheRules) {
  std::vector<std::string> corpus = Seeds();
  for (const std::string& seed : corpus)
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());

  std::mt19937 random(20260107);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int runs = 0;
  for (; runs < 50000 && std::chrono::steady_clock::now() < deadline; ++runs) {
    std::string input = Mutate(corpus[random() % corpus.size()], random);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    if (corpus.size() < 256 && random() % 16 == 0) corpus.push_back(std::move(input));
  }
  EXPECT_GT(runs, 1000);
}

}  // namespace
