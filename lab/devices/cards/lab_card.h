#pragma once
// Simulated MIFARE Classic 1K cards: one text file per card in <lab>/cards/,
// named by its UID in lowercase hex, holding the UID and the 64 blocks. Where
// a card lies and its working state belong to the reader's file.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lab/devices/cards/classic_blocks.h"
#include "platform/device_lab.h"

namespace vorna::lab {

// 8 or 14 hex digits (a 4- or 7-byte UID), any case.
std::optional<std::vector<uint8_t>> ParseCardUid(const std::string& text);
std::string CardUidText(const std::vector<uint8_t>& uid);

struct LabCard {
  std::vector<uint8_t> uid;
  std::array<LabBlock, kCardBlocks> blocks{};
};

// As a card leaves the factory: block 0 with the UID, SAK and ATQA, every
// trailer with the transport keys and access bits, data blocks zero.
LabCard BlankCard(const std::vector<uint8_t>& uid);
// The check byte after a 4-byte UID in block 0: the XOR of its bytes.
uint8_t UidCheckByte(const std::vector<uint8_t>& uid);

std::string LabCardFolder();  // <lab>/cards/
std::string FormatLabCard(const LabCard& card);
std::optional<LabCard> ParseLabCard(const std::string& text);
// Absent when the file is missing, damaged or holds another UID.
std::optional<LabCard> LoadLabCard(const std::string& uidText);
bool SaveLabCard(const LabCard& card, LabWrite mode);
// Every card file's UID, sorted.
std::vector<std::string> LabCardUids();

}  // namespace vorna::lab
