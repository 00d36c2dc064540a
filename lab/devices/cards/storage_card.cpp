#include "lab/devices/cards/storage_card.h"

#include <algorithm>

namespace vorna::lab {
namespace {

// What follows T0 and the two protocol bytes in the historical bytes:
// category 80, application identifier tag 4F of 12 bytes, the RID.
constexpr uint8_t kAtrHead[] = {0x3b, 0x8f, 0x80, 0x01, 0x80, 0x4f,
                                0x0c, 0xa0, 0x00, 0x00, 0x03, 0x06};
constexpr uint8_t kIso14443A = 0x03;
constexpr size_t kAtrBytes = 20;
constexpr size_t kNameAt = sizeof kAtrHead + 1;

}  // namespace

Apdu GetUidCommand() { return {kStorageClass, kGetData, 0x00, 0x00, 0x00}; }

Apdu LoadKeyCommand(uint8_t slot, const uint8_t* key6) {
  Apdu command = {kStorageClass, kLoadKey, 0x00, slot, kMifareKeyBytes};
  command.insert(command.end(), key6, key6 + kMifareKeyBytes);
  return command;
}

Apdu AuthenticateCommand(uint8_t block, uint8_t keyType, uint8_t slot) {
  return {kStorageClass, kGeneralAuthenticate, 0x00, 0x00, 0x05, 0x01, 0x00, block, keyType, slot};
}

Apdu ReadBlockCommand(uint8_t block) {
  return {kStorageClass, kReadBinary, 0x00, block, static_cast<uint8_t>(LabBlock{}.size())};
}

Apdu UpdateBlockCommand(uint8_t block, const LabBlock& data) {
  Apdu command = {kStorageClass, kUpdateBinary, 0x00, block, static_cast<uint8_t>(data.size())};
  command.insert(command.end(), data.begin(), data.end());
  return command;
}

uint16_t StatusOf(const Apdu& response) {
  if (response.size() < 2) return 0;
  return static_cast<uint16_t>(response[response.size() - 2] << 8 | response.back());
}

Apdu Response(const uint8_t* data, size_t length, uint16_t status) {
  Apdu response(data, data + length);
  response.push_back(static_cast<uint8_t>(status >> 8));
  response.push_back(static_cast<uint8_t>(status & 0xff));
  return response;
}

Apdu StorageCardAtr(uint16_t cardName) {
  Apdu atr(std::begin(kAtrHead), std::end(kAtrHead));
  atr.insert(atr.end(), {kIso14443A, static_cast<uint8_t>(cardName >> 8),
                         static_cast<uint8_t>(cardName & 0xff), 0x00, 0x00, 0x00, 0x00});
  // TCK: the bytes from T0 on XOR to zero.
  uint8_t check = 0;
  for (size_t i = 1; i < atr.size(); ++i) check ^= atr[i];
  atr.push_back(check);
  return atr;
}

// The standard byte is not asked: the card name alone says MIFARE Classic 1K.
bool IsClassic1kAtr(const uint8_t* atr, size_t length) {
  return atr != nullptr && length == kAtrBytes &&
         std::equal(std::begin(kAtrHead), std::end(kAtrHead), atr) &&
         atr[kNameAt] == (kClassic1kName >> 8) && atr[kNameAt + 1] == (kClassic1kName & 0xff);
}

}  // namespace vorna::lab
