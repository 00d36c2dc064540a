#pragma once
// Runs the program's fuzz entry (LLVMFuzzerTestOneInput) in an ordinary test:
// its seeds, then mutations of them (tokens of the input's language put in,
// bytes flipped, stretches cut or repeated), until `runs` inputs or `seconds`
// are used up. Some mutations join the corpus, so later ones build on them.
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace vorna::test {

inline int RunFuzzEntry(std::vector<std::string> corpus, const std::vector<std::string>& tokens,
                        int runs, double seconds, uint32_t seed = 20261212) {
  auto entry = [](const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  };
  for (const auto& input : corpus) entry(input);
  std::mt19937 random(seed);
  auto pick = [&random](size_t n) { return n == 0 ? size_t{0} : size_t{random()} % n; };
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
  int done = 0;
  for (; done < runs && std::chrono::steady_clock::now() < deadline; ++done) {
    std::string input = corpus[pick(corpus.size())];
    for (int step = 0, steps = 1 + static_cast<int>(pick(5)); step < steps; ++step) {
      const size_t at = pick(input.size() + 1);
      switch (pick(5)) {
        case 0:
          if (!tokens.empty()) input.insert(at, tokens[pick(tokens.size())]);
          break;
        case 1:
          if (at < input.size()) input[at] = static_cast<char>(input[at] ^ (1 + pick(255)));
          break;
        case 2:
          input.erase(at, pick(16));
          break;
        case 3:
          input.insert(at, input.substr(at, 1 + pick(64)));
          break;
        default:
          input.insert(at, 1, static_cast<char>(random()));
          break;
      }
    }
    if (input.size() > (1u << 16)) input.resize(1u << 16);
    entry(input);
    if (done % 8 == 0 && corpus.size() < 256) corpus.push_back(std::move(input));
  }
  return done;
}

}  // namespace vorna::test
