#pragma once
// Simulated tag readers: one text file per reader in <lab>/tagreaders/NAME.
// An "m201" is the primary reader of the RFID reader library, with its eight
// configuration blocks (a working and a saved copy each); a "750d" is an HF
// reader of the card reader's family (USB 0416:8020, model "750D") with its
// protocol, field and selected tag. Both hold the tags in their field in
// placement order, and both take a place in the lab's attach order. Open
// handles are never written here.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_lab.h"

namespace vorna::lab {

enum class TagReaderType { kM201, k750D };

inline constexpr int kConfigBlocks = 8;
using ConfigBlock = std::array<uint8_t, 8>;

struct ConfigCopies {
  ConfigBlock working{};
  ConfigBlock saved{};  // what an open starts from
};

struct LabTagReader {
  std::string name;
  TagReaderType type = TagReaderType::kM201;
  uint32_t attach = 0;
  std::array<ConfigCopies, kConfigBlocks> config{};  // an M201's
  uint8_t protocol = 0;                              // a 750D's: none chosen yet
  bool fieldOn = false;
  std::string selected;           // a 750D's selected tag, or empty
  std::vector<std::string> tags;  // UIDs in placement order

  bool has(const std::string& uid) const;
};

// "m201" or "750d".
const char* TagReaderTypeName(TagReaderType type);
std::optional<TagReaderType> ParseTagReaderType(const std::string& text);

// A reader as it is attached: a new M201's configuration differs from what
// the client sets up, so the client's first open changes each block it uses.
LabTagReader NewTagReader(const std::string& name, TagReaderType type);

std::string LabTagReaderFolder();  // <lab>/tagreaders/
std::string FormatLabTagReader(const LabTagReader& reader);
std::optional<LabTagReader> ParseLabTagReader(const std::string& name, const std::string& text);
std::optional<LabTagReader> LoadLabTagReader(const std::string& name);
// Every readable tag reader, in attach order.
std::vector<LabTagReader> LoadLabTagReaders();
bool SaveLabTagReader(const LabTagReader& reader, LabWrite mode);

std::optional<LabTagReader> TagReaderByAttach(uint32_t attach);
// The tag reader whose field holds the tag, if any.
std::optional<LabTagReader> TagReaderHolding(const std::string& uid);

}  // namespace vorna::lab
