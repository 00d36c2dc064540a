/*
 * Answers a PC/SC reader for one lab card that sits alone in an always-on type A field kept in
 * memory, while its blocks stay in the card's lab file. PowerOn resets the field and the loaded
 * keys, then requests, anticollides and selects the card. Answer checks the class and dispatches
 * by instruction; load key fills one of two volatile slots, and authenticate, read and update each
 * load the card file under the lab lock, run the matching reader_field command on it and save it
 * only when blocks changed.
 */
#include "lab/devices/cards/virtual_storage_card.h"

#include <optional>

#include "lab/devices/cards/lab_card.h"
#include "lab/devices/cards/reader_field.h"

namespace vorna::lab {
namespace {

constexpr size_t kHeader = 5;  // CLA INS P1 P2 and Lc or Le

Apdu Status(uint16_t status) { return Response(nullptr, 0, status); }

// Runs `command` on the card's file under the lab lock and keeps what it
// changed; a card whose file is gone answers nothing useful.
template <class Command>
Apdu WithCardFile(const std::string& uid, Command command) {
  DeviceLabLock lock;
  // Without the lab lock the file is not touched and the command fails.
  if (!lock.Held()) return Status(kSwFailed);
  std::optional<LabCard> card = LoadLabCard(uid);
  if (!card) return Status(kSwFailed);
  const LabCard before = *card;
  Apdu response = command(*card);
  // Only block changes are written, since the field state lives in memory; a failed save turns
  // even a successful command into a failure.
  if (card->blocks != before.blocks && !SaveLabCard(*card, LabWrite::kWorkingState))
    return Status(kSwFailed);
  return response;
}

}  // namespace

VirtualStorageCard::VirtualStorageCard(std::string uid) : uid_(std::move(uid)) {
  // The field is powered from the start, so RequestCards in PowerOn finds the card.
  field_.protocol = kProtocolTypeA;
  field_.fieldOn = true;
  field_.field.push_back(FieldCard{uid_});
}

Apdu VirtualStorageCard::Atr() const { return StorageCardAtr(kClassic1kName); }

void VirtualStorageCard::PowerOn() {
  PowerCycle(field_);
  // Both power on and power off forget the loaded keys, so a reader must load them again.
  keyLoaded_ = {};
  uint32_t type = 0;
  uint8_t sak = 0;
  std::optional<std::vector<uint8_t>> uid;
  // If the request fails the card stays unselected, and each block command then fails.
  if (RequestCards(field_, kRequestAll, type) && (uid = Anticollision(field_)))
    SelectCard(field_, *uid, sak);
}

void VirtualStorageCard::PowerOff() {
  PowerCycle(field_);
  keyLoaded_ = {};
}

Apdu VirtualStorageCard::Answer(const Apdu& command) {
  if (command.size() < 4) return Status(kSwWrongLength);
  if (command[0] != kStorageClass) return Status(kSwUnknownClass);
  switch (command[1]) {
    case kGetData: {
      if (command.size() != kHeader || command[3] != 0) return Status(kSwWrongParameters);
      // The reader answers from what it learnt when it woke the card.
      if (command[2] != 0) return Status(kSwNotSupported);
      // The UID comes from the file name, so no lab lock is needed.
      const std::optional<std::vector<uint8_t>> uid = ParseCardUid(uid_);
      return uid ? Response(uid->data(), uid->size(), kSwDone) : Status(kSwFailed);
    }
    case kLoadKey:
      return LoadKey(command);
    case kGeneralAuthenticate:
      return Authenticate(command);
    case kReadBinary:
      return ReadBlock(command);
    case kUpdateBinary:
      return UpdateBlock(command);
    default:
      return Status(kSwUnknownInstruction);
  }
}

// Only the volatile slots 0 and 1 (P1 00).
Apdu VirtualStorageCard::LoadKey(const Apdu& command) {
  if (command.size() != kHeader + kMifareKeyBytes || command[4] != kMifareKeyBytes)
    return Status(kSwWrongLength);
  const uint8_t slot = command[3];
  // P2 names the slot, and only slots 0 and 1 exist.
  if (command[2] != 0 || slot >= keys_.size()) return Status(kSwWrongParameters);
  std::copy(command.begin() + kHeader, command.end(), keys_[slot].begin());
  keyLoaded_[slot] = true;
  return Status(kSwDone);
}

Apdu VirtualStorageCard::Authenticate(const Apdu& command) {
  if (command.size() != kHeader + 5 || command[4] != 5) return Status(kSwWrongLength);
  const uint8_t* data = command.data() + kHeader;
  // The block is the two data bytes high first: 00 0b gives 11, and 01 02 gives 258, which fails
  // the range check when kCardBlocks is smaller.
  const int block = data[1] << 8 | data[2];
  const uint8_t keyType = data[3], slot = data[4];
  if (command[2] != 0 || command[3] != 0 || data[0] != 0x01 || block >= kCardBlocks ||
      slot >= keys_.size())
    return Status(kSwWrongParameters);
  if (!keyLoaded_[slot]) return Status(kSwNotAllowed);
  // Key B is no key of our cards (their access bits keep it unused).
  if (keyType != kMifareKeyA)
    return Status(keyType == kMifareKeyB ? kSwFailed : kSwWrongParameters);
  // Answer itself never sends a request, so after a wrong key only PowerOn selects the card again.
  return WithCardFile(uid_, [&](LabCard& card) {
    return Status(lab::Authenticate(field_, card, block, keys_[slot].data()) ? kSwDone : kSwFailed);
  });
}

Apdu VirtualStorageCard::ReadBlock(const Apdu& command) {
  if (command.size() != kHeader || command[4] != LabBlock{}.size()) return Status(kSwWrongLength);
  // The block comes from P1 and P2, high byte first.
  const int block = command[2] << 8 | command[3];
  if (block >= kCardBlocks) return Status(kSwWrongParameters);
  return WithCardFile(uid_, [&](LabCard& card) {
    LabBlock data{};
    return ReadCardBlock(field_, card, block, data) ? Response(data.data(), data.size(), kSwDone)
                                                    : Status(kSwFailed);
  });
}

Apdu VirtualStorageCard::UpdateBlock(const Apdu& command) {
  LabBlock data{};
  if (command.size() != kHeader + data.size() || command[4] != data.size())
    return Status(kSwWrongLength);
  const int block = command[2] << 8 | command[3];
  if (block >= kCardBlocks) return Status(kSwWrongParameters);
  // The 16 bytes after the header become the block's data.
  std::copy(command.begin() + kHeader, command.end(), data.begin());
  return WithCardFile(uid_, [&](LabCard& card) {
    return Status(WriteCardBlock(field_, card, block, data) ? kSwDone : kSwFailed);
  });
}

}  // namespace vorna::lab
