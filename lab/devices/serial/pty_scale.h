#pragma once
// A virtual scale on a pseudo-terminal: the client opens the slave side like
// any serial port; the scale writes its records into the master side.
#include <csignal>
#include <optional>
#include <string>

namespace vorna::lab {

// One record every 23 ms: 22 bytes of 10 bits each at 9600 baud.
inline constexpr long kRecordIntervalNs = 23'000'000;

struct PseudoTerminal {
  int master = -1;  // non-blocking
  std::string slavePath;
};

// A new pseudo-terminal whose slave side is already raw, so LF CR reaches a
// reader unchanged before it sets the line up. Nothing, with `error`, on failure.
std::optional<PseudoTerminal> OpenScaleTerminal(std::string& error);

// Writes the records its entry asks for until `stop` is set or the entry at
// `entryPath` is removed or taken over by another process; follows every
// change of the entry from the next record. Bytes nobody reads are dropped.
void RunVirtualScale(int master, const std::string& entryPath, pid_t self,
                     const volatile std::sig_atomic_t& stop);

}  // namespace vorna::lab
