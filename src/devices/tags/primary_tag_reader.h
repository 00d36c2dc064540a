#pragma once
// The primary tag reader: an M201 on USB through the RFID reader library and
// its ISO 15693 module. One call writes every tag in its field; one inventory
// reads them all. The owner holds its lock around every call.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "devices/hfrdapi/hfrdapi_library.h"
#include "devices/tags/rfidlib_library.h"
#include "devices/tags/tag_batch.h"
#include "devices/tags/tag_cipher.h"
#include "devices/tags/tag_record.h"

namespace vorna {

class PrimaryTagReader {
 public:
  PrimaryTagReader(rfidlib::RfidLibraries& rfid, hfrdapi::HfrdapiLibrary& hf);
  ~PrimaryTagReader();  // an open reader is closed
  PrimaryTagReader(const PrimaryTagReader&) = delete;
  PrimaryTagReader& operator=(const PrimaryTagReader&) = delete;

  // Loads the drivers and opens the reader; a failure is not reported, the
  // next call tries again.
  void start();
  // Writes `record` to every tag in the field: 0, or 1 when the inventory or
  // a tag failed (`count` tells how many were written before), or 2.
  int32_t write(const TagRecord& record, int32_t& count);
  // Adds the tags not read yet in `batch` to `out`: 0, 1 when a tag not of
  // ours ended the pass, or 2.
  int32_t read(TagBatch& batch, std::vector<TagRecord>& out);
  // 0, 1 (configuration unreadable or unwritable), 4 (a value not offered), 8.
  int32_t setPower(double value);

 private:
  using ConfigBytes = std::array<uint8_t, rfidlib::kConfigBlockBytes>;
  struct Report {
    uint32_t tagType = 0;
    uint8_t dsfid = 0;
    TagUid uid{};
  };
  class ParamList;
  class Connection;

  bool bindLibraries();
  bool ensure(bool withCipher);
  bool answers();
  void open();
  void close();
  bool readConfig(uint16_t block, ConfigBytes& bytes);
  bool writeConfig(uint16_t block, const ConfigBytes& bytes, uint16_t mask);
  bool saveConfig(uint16_t block);
  bool inventory(const ParamList& list);
  rfidlib::TagReport report(bool first);
  std::optional<Report> parse(rfidlib::TagReport report);
  bool readBlocks(rfidlib::TagHandle tag, uint32_t first, uint8_t* out, uint32_t size);
  bool readTag(rfidlib::TagHandle tag, TagRecord& record);
  bool writeTag(rfidlib::TagHandle tag, const EncodedTag& encoded);

  rfidlib::RfidLibraries& rfid_;
  hfrdapi::HfrdapiLibrary& hf_;
  rfidlib::ReaderFunctions reader_;
  rfidlib::ProtocolFunctions protocol_;
  TagCipher cipher_;
  rfidlib::ReaderHandle handle_ = nullptr;
  bool driversLoaded_ = false;
};

}  // namespace vorna
