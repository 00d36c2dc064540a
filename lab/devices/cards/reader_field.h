#pragma once
// What the cards in a reader's field answer to the reader's commands, the way
// MIFARE Classic cards do: request idle (0x26) or all (0x52), anticollision
// (the card placed first among those that answered), select by UID, halt,
// authentication with key A by key or by the reader's key slot, block, value
// block and trailer reads and writes. A command changes the cards' working
// state in `reader` and, when it writes, the blocks of `card`; false is a
// failed command.
#include <cstdint>
#include <optional>
#include <vector>

#include "lab/devices/cards/classic_blocks.h"
#include "lab/devices/cards/lab_card.h"
#include "lab/devices/cards/lab_reader.h"

namespace vorna::lab {

inline constexpr uint8_t kProtocolTypeA = 0x41;
inline constexpr uint8_t kRequestIdle = 0x26;
inline constexpr uint8_t kRequestAll = 0x52;
inline constexpr uint8_t kKeyTypeA = 0x60;

// The field was switched or the protocol changed: every card loses power.
void PowerCycle(LabReader& reader);

bool RequestCards(LabReader& reader, uint8_t code, uint32_t& cardType);
std::optional<std::vector<uint8_t>> Anticollision(const LabReader& reader);
bool SelectCard(LabReader& reader, const std::vector<uint8_t>& uid, uint8_t& sak);
bool HaltCard(LabReader& reader);

// The selected card, which block commands act on.
FieldCard* SelectedCard(LabReader& reader);

// Compares `key` with the key A of the block's sector; a mismatch ends the
// selection.
bool Authenticate(LabReader& reader, const LabCard& card, int block, const uint8_t* key);
bool ReadCardBlock(LabReader& reader, const LabCard& card, int block, LabBlock& data);
bool WriteCardBlock(LabReader& reader, LabCard& card, int block, const LabBlock& data);
bool WriteCardValue(LabReader& reader, LabCard& card, int block, int32_t value);
bool ReadCardValue(LabReader& reader, const LabCard& card, int block, int32_t& value);

}  // namespace vorna::lab
