#pragma once
// A lab card on a PC/SC reader: what the reader sends it once it is in the
// field (power, reset, storage-card commands) and what it answers, with the
// card's blocks kept in its lab file (each command under the lab lock, so
// vorna-lab sees its writes at once). The card follows the same MIFARE Classic
// rules as on a lab reader (reader_field.h): key A opens a sector, a failed
// authentication drops the card until the reader resets it, block 0 never
// changes, trailers read back without their key.
#include <array>
#include <cstdint>
#include <string>

#include "lab/devices/cards/lab_reader.h"
#include "lab/devices/cards/storage_card.h"

namespace vorna::lab {

class VirtualStorageCard {
 public:
  // `uid`: the card file's name (lowercase hex).
  explicit VirtualStorageCard(std::string uid);

  Apdu Atr() const;
  // Power on and reset both wake the card and select it, as a reader does on
  // its own before it reports the card; power off drops it.
  void PowerOn();
  void PowerOff();
  Apdu Answer(const Apdu& command);

 private:
  Apdu LoadKey(const Apdu& command);
  Apdu Authenticate(const Apdu& command);
  Apdu ReadBlock(const Apdu& command);
  Apdu UpdateBlock(const Apdu& command);

  std::string uid_;
  LabReader field_;  // in memory only: this card alone in a powered field
  std::array<std::array<uint8_t, kMifareKeyBytes>, 2> keys_{};  // the reader's volatile slots
  std::array<bool, 2> keyLoaded_{};
};

}  // namespace vorna::lab
