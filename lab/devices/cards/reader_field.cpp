/*
 * Plays the card side of MIFARE Classic commands on the cards in a LabReader's field, tracking
 * each card's presence, halt flag and opened sector. Commands go request, anticollision, select,
 * authenticate, then block reads and writes; each block command checks that the selected card
 * opened the block's sector. Keys and blocks come from a separate LabCard that only the write
 * commands change, and the caller keeps those changes.
 */
#include "lab/devices/cards/reader_field.h"

#include <algorithm>

namespace vorna::lab {
namespace {

constexpr uint8_t kSak = 0x08;
constexpr uint32_t kAtqaShortUid = 0x0004;
constexpr uint32_t kAtqaLongUid = 0x0044;

// Cards are powered and spoken to only on a type A field.
bool CardsAnswer(const LabReader& reader) {
  return reader.protocol == kProtocolTypeA && reader.fieldOn;
}

// The selected card has opened the block's sector.
bool Opened(LabReader& reader, int block) {
  const FieldCard* card = SelectedCard(reader);
  // The sector is block / 4, so block 9 needs sector 2 opened.
  return block >= 0 && block < kCardBlocks && card != nullptr && card->openSector == block / 4;
}

}  // namespace

void PowerCycle(LabReader& reader) {
  // Only the UID survives, so halt, selection and the opened sector all reset.
  for (FieldCard& card : reader.field) card = FieldCard{card.uid};
}

// A request ends every selection and authentication; halted cards answer only
// the request for all cards.
bool RequestCards(LabReader& reader, uint8_t code, uint32_t& cardType) {
  if ((code != kRequestIdle && code != kRequestAll) || !CardsAnswer(reader)) return false;
  const FieldCard* first = nullptr;
  for (FieldCard& card : reader.field) {
    // A request for idle cards passes over halted ones; a request for all wakes them too.
    const bool answers = code == kRequestAll || !card.halted;
    card.presence = answers ? CardPresence::kReady : CardPresence::kIdle;
    card.openSector = -1;
    // The first answering card in placement order decides the reported card type.
    if (answers && first == nullptr) first = &card;
  }
  if (first == nullptr) return false;
  // Eight hex digits are a 4-byte UID.
  cardType = first->uid.size() == 8 ? kAtqaShortUid : kAtqaLongUid;
  return true;
}

std::optional<std::vector<uint8_t>> Anticollision(const LabReader& reader) {
  // Nothing answers until a request has made some card ready.
  for (const FieldCard& card : reader.field)
    if (card.presence == CardPresence::kReady) return ParseCardUid(card.uid);
  return std::nullopt;
}

bool SelectCard(LabReader& reader, const std::vector<uint8_t>& uid, uint8_t& sak) {
  const std::string text = CardUidText(uid);
  auto chosen = std::find_if(reader.field.begin(), reader.field.end(), [&](const FieldCard& card) {
    return card.uid == text && card.presence == CardPresence::kReady;
  });
  if (chosen == reader.field.end()) return false;
  // The others heard a UID that is not theirs and stop taking part.
  for (FieldCard& card : reader.field) {
    // Only the chosen card stays; every other card goes idle and needs a new request.
    card.presence = &card == &*chosen ? CardPresence::kSelected : CardPresence::kIdle;
    card.openSector = -1;
  }
  sak = kSak;
  return true;
}

bool HaltCard(LabReader& reader) {
  FieldCard* card = SelectedCard(reader);
  if (card == nullptr) return false;
  card->presence = CardPresence::kIdle;
  card->halted = true;
  card->openSector = -1;
  return true;
}

FieldCard* SelectedCard(LabReader& reader) {
  for (FieldCard& card : reader.field)
    if (card.presence == CardPresence::kSelected) return &card;
  return nullptr;
}

bool Authenticate(LabReader& reader, const LabCard& card, int block, const uint8_t* key) {
  FieldCard* selected = SelectedCard(reader);
  if (selected == nullptr || block < 0 || block >= kCardBlocks) return false;
  // The trailer closes the block's sector: block 9 gives 9 / 4 * 4 + 3 = 11, and its first six
  // bytes are key A.
  const LabBlock& trailer = card.blocks[block / 4 * 4 + 3];
  if (std::equal(trailer.begin(), trailer.begin() + 6, key)) {
    selected->openSector = block / 4;
    return true;
  }
  // A wrong key leaves no card selected, so block commands fail until a request and select.
  selected->presence = CardPresence::kIdle;
  selected->openSector = -1;
  return false;
}

// Key A never leaves the card: a trailer reads with zeros in its place.
bool ReadCardBlock(LabReader& reader, const LabCard& card, int block, LabBlock& data) {
  if (!Opened(reader, block)) return false;
  data = card.blocks[block];
  // Bytes 0-5 of a trailer are key A.
  if (IsTrailer(block)) std::fill(data.begin(), data.begin() + 6, 0);
  return true;
}

// Block 0 is written at the factory only.
bool WriteCardBlock(LabReader& reader, LabCard& card, int block, const LabBlock& data) {
  if (!Opened(reader, block) || block == 0) return false;
  card.blocks[block] = data;
  return true;
}

bool WriteCardValue(LabReader& reader, LabCard& card, int block, int32_t value) {
  if (!Opened(reader, block) || block == 0 || IsTrailer(block)) return false;
  // ValueBlock is given the block's own number as its address byte.
  card.blocks[block] = ValueBlock(value, static_cast<uint8_t>(block));
  return true;
}

bool ReadCardValue(LabReader& reader, const LabCard& card, int block, int32_t& value) {
  if (!Opened(reader, block) || IsTrailer(block)) return false;
  // A block whose bytes do not form a value yields a failed read.
  std::optional<int32_t> stored = ValueFromBlock(card.blocks[block]);
  if (!stored) return false;
  value = *stored;
  return true;
}

}  // namespace vorna::lab
