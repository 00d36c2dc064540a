// The fuzz entry over packed records and their mutations, so every build runs it.
#include <gtest/gtest.h>

#include <random>

#include "printing/print_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace vorna {
namespace {

TEST(PrintRequestFuzz, MutatedRecordsAreRefusedOrRoundTrip) {
  std::vector<std::vector<uint8_t>> seeds = {
      PackPrintRequest(58, 1, u"A1", u"<!--table \"br\"></table-->"),
      PackPrintRequest(80, 0, std::u16string(70, u'号'), std::u16string(300, u'x')),
      PackPrintRequest(-1, -1, u"", u""),
  };
  std::mt19937 random(6326);
  for (const std::vector<uint8_t>& seed : seeds) {
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
    for (int round = 0; round < 3000; ++round) {
      std::vector<uint8_t> bytes = seed;
      switch (random() % 4) {
        case 0:  // cut anywhere
          bytes.resize(random() % (bytes.size() + 1));
          break;
        case 1:  // grow with noise
          for (unsigned n = random() % 64; n > 0; --n)
            bytes.push_back(static_cast<uint8_t>(random()));
          break;
        default:  // flip bytes
          for (unsigned n = 1 + random() % 8; n > 0 && !bytes.empty(); --n)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
      }
      // Reads past the end show up in the sanitizer build of the fuzzer;
      // here a bad record must be refused or parse consistently.
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
  }
}

}  // namespace
}  // namespace vorna
