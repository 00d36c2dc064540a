#pragma once
// A lab card in the virtual PC/SC reader of vsmartcard-vpcd: the reader's
// driver (inside pcscd) listens on a TCP port of this machine, and a card
// connects to it. Every message in either direction is a two-byte big-endian
// length and that many bytes. From the reader, one byte is a control (0 power
// off, 1 power on, 2 reset, 4 send your ATR); more bytes are a command APDU,
// answered with the response APDU. Closing the connection takes the card away.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "lab/devices/cards/virtual_storage_card.h"

namespace vorna::lab {

inline constexpr uint16_t kVirtualReaderPort = 35963;  // the package's first reader

// A connection to the reader on 127.0.0.1:`port`; -1 with `error`.
int ConnectToVirtualReader(uint16_t port, std::string& error);

enum class CardLeft { kStopped, kReaderClosed, kAfterCommands, kNeverPowered };

// Serves `card` on the connection until `stop` is set, the reader closes it,
// or, with `leaveAfter`, that many commands were answered (the card is pulled
// away in the middle of whatever the reader was doing). `onPowered` runs once,
// when the reader has first powered the card and read its ATR: from then on
// the card is in the field. A reader that has not done so within `powerWait`
// does not take the card.
CardLeft ServeCard(int connection, VirtualStorageCard& card, std::optional<long> leaveAfter,
                   std::chrono::milliseconds powerWait, const volatile std::sig_atomic_t& stop,
                   const std::function<void()>& onPowered);

}  // namespace vorna::lab
