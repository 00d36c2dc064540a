#pragma once
// The storage-card commands PC/SC readers take for MIFARE Classic cards, named
// once for the reader library that sends them and the virtual card that
// answers them. A command is a short APDU of class FF; a response is its data
// followed by the status word (90 00: done).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lab/devices/cards/classic_blocks.h"

namespace vorna::lab {

using Apdu = std::vector<uint8_t>;

inline constexpr uint8_t kStorageClass = 0xff;
enum StorageInstruction : uint8_t {
  kGetData = 0xca,              // P1 00: the card's UID
  kLoadKey = 0x82,              // P1 00: into a volatile key slot of the reader (P2)
  kGeneralAuthenticate = 0x86,  // data: 01, block (2 bytes), key type, key slot
  kReadBinary = 0xb0,           // P1 P2: block; Le 16
  kUpdateBinary = 0xd6,         // P1 P2: block; 16 bytes
};

enum StatusWord : uint16_t {
  kSwDone = 0x9000,
  kSwFailed = 0x6300,  // the card did not do it (key, access, no card)
  kSwWrongLength = 0x6700,
  kSwNotAllowed = 0x6986,       // e.g. a key slot nobody loaded
  kSwNotSupported = 0x6a81,     // a function this card or reader lacks
  kSwWrongParameters = 0x6b00,  // a block or slot out of range
  kSwUnknownInstruction = 0x6d00,
  kSwUnknownClass = 0x6e00,
};

inline constexpr uint8_t kMifareKeyA = 0x60;
inline constexpr uint8_t kMifareKeyB = 0x61;
inline constexpr size_t kMifareKeyBytes = 6;

Apdu GetUidCommand();
Apdu LoadKeyCommand(uint8_t slot, const uint8_t* key6);
Apdu AuthenticateCommand(uint8_t block, uint8_t keyType, uint8_t slot);
Apdu ReadBlockCommand(uint8_t block);
Apdu UpdateBlockCommand(uint8_t block, const LabBlock& data);

// The response's status word; 0 for a response too short to have one.
uint16_t StatusOf(const Apdu& response);
// `data` followed by the status word.
Apdu Response(const uint8_t* data, size_t length, uint16_t status);

// The ATR a PC/SC reader reports for a contact-less storage card: the PC/SC
// registered application (RID A0 00 00 03 06), standard 03 (ISO 14443 A) and
// the card's name, 00 01 for a MIFARE Classic 1K.
inline constexpr uint16_t kClassic1kName = 0x0001;
Apdu StorageCardAtr(uint16_t cardName);
bool IsClassic1kAtr(const uint8_t* atr, size_t length);

}  // namespace vorna::lab
