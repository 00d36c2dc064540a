#pragma once
// A lab card on a virtual PC/SC reader: `card place UID --pcsc [--port N]
// [--leave-after N]` starts a process that plays the card until it is taken.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vorna::lab {

struct PcscPlaceOptions {
  uint16_t port = 0;  // 0: the package's first virtual reader
  std::optional<long> leaveAfter;
};

// Reads the words after "place UID" that start with --pcsc; an empty result
// means they were fine.
std::string ParsePcscPlace(const std::vector<std::string>& words, PcscPlaceOptions& options);

// Puts the card on the reader and returns once the reader has powered it.
// Only once the reader took the connection does `claim` run, under the lab
// lock: it checks the card and takes it from wherever it lay (an empty
// result) or names the problem, so a reader that is not there changes nothing.
int StartPcscCard(const std::string& uid, const PcscPlaceOptions& options,
                  const std::function<std::string()>& claim, std::ostream& out, std::ostream& err);

}  // namespace vorna::lab
