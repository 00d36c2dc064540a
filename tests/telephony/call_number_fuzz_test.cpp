// The number parsers' fuzz entry over seeds and their mutations, so every
// build runs it.
#include <gtest/gtest.h>

#include <random>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(CallNumberFuzz, MutatedDatagramsAndEventTexts) {
  const std::string seeds[] = {
      "tel:13912345678",
      "tel:+8613912345678",
      "tel:" + std::string(80, '1'),
      std::string("tel:12\0 34", 10),
      "0139-1234-5678",
      "+86 139 1234 5678",
      std::string(700, '-'),
  };
  std::mt19937 random(53526);
  for (const std::string& seed : seeds) {
    std::vector<uint8_t> bytes(seed.begin(), seed.end());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    for (int round = 0; round < 3000; ++round) {
      std::vector<uint8_t> mutated = bytes;
      switch (random() % 4) {
        case 0:
          mutated.resize(random() % (mutated.size() + 1));
          break;
        case 1:
          for (unsigned n = random() % 80; n > 0; --n)
            mutated.push_back(static_cast<uint8_t>(random()));
          break;
        default:
          for (unsigned n = 1 + random() % 8; n > 0 && !mutated.empty(); --n)
            mutated[random() % mutated.size()] =
                static_cast<uint8_t>(random() % 4 == 0 ? 0 : random());
      }
      LLVMFuzzerTestOneInput(mutated.data(), mutated.size());
    }
  }
}

}  // namespace
