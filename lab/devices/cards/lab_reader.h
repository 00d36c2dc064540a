#pragma once
// Simulated HF readers (USB 0416:8020): one text file per reader in
// <lab>/readers/NAME. It holds what the reader is (model, attach number, the
// card key it was provisioned for, key store and key slots), its working
// state (protocol, RF field, the buzzer calls it took) and the cards lying in
// its field, in placement order, with their working state. Open handles are
// never written here: a process that dies leaves nothing behind.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_lab.h"

namespace vorna::lab {

enum class CardPresence { kIdle, kReady, kSelected };

struct FieldCard {
  std::string uid;  // lowercase hex
  CardPresence presence = CardPresence::kIdle;
  bool halted = false;  // answers only the request for all cards
  int openSector = -1;  // sector opened by the last authentication
};

inline constexpr size_t kKeyStoreBytes = 512;  // 4 pages of 128
inline constexpr size_t kKeySlots = 32;

struct LabReader {
  std::string name;
  std::string model = "750A";
  uint32_t attach = 0;   // lab-wide and rising: a re-added reader is a new device
  std::string cardKey;   // the text it was provisioned for
  uint8_t protocol = 0;  // none chosen yet
  bool fieldOn = false;
  std::vector<int> beeps;
  std::array<uint8_t, kKeyStoreBytes> keyStore{};
  std::array<std::array<uint8_t, 6>, kKeySlots> keySlots{};
  std::vector<FieldCard> field;
  // Lines this code does not know (other reader kinds), kept as they are.
  std::vector<std::string> otherLines;
};

std::string LabReaderFolder();  // <lab>/readers/
// Not empty; no '.', '/' or control character (a sibling being written has a '.').
bool ValidReaderName(const std::string& name);

std::string FormatLabReader(const LabReader& reader);
std::optional<LabReader> ParseLabReader(const std::string& name, const std::string& text);
std::optional<LabReader> LoadLabReader(const std::string& name);
// Every readable reader, in attach order.
std::vector<LabReader> LoadLabReaders();
bool SaveLabReader(const LabReader& reader, LabWrite mode);

// The next attach number of the lab (the caller holds the lab lock). Card
// readers and tag readers take their places in one order, as USB devices do.
uint32_t TakeAttachNumber();

// The reader whose field holds the card, if any.
std::optional<LabReader> ReaderHoldingCard(const std::string& uid);

}  // namespace vorna::lab
