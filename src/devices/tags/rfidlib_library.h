#pragma once
// The RFID reader library and its ISO 15693 protocol module, bound through
// their tables. The module needs the reader library, so that one is loaded
// first; each file is taken from the program directory at each load.
#include <string>

#include "devices/tags/rfidlib_functions.h"
#include "devices/vendor/vendor_library.h"

namespace vorna::rfidlib {

using ReaderFunctions =
    vendor::ExportGroup<ReaderTable, kLoadReaderDrivers, kOpen, kClose, kGetReaderInfo,
                        kConfigBlockRead, kConfigBlockWrite, kConfigBlockSave, kCreateParamList,
                        kTagInventory, kGetTagDataReport, kTagDisconnect, kDestroyParamList>;
using ProtocolFunctions =
    vendor::ExportGroup<ProtocolTable, kCreateInventoryParam, kParseTagDataReport, kConnect,
                        kReadMultipleBlocks, kWriteMultipleBlocks, kWriteDsfid>;

class RfidLibraries {
 public:
  // Full paths that replace the program directory's files (tests).
  explicit RfidLibraries(std::string readerPath = {}, std::string protocolPath = {})
      : reader_(ReaderTable::kFile, std::move(readerPath)),
        protocol_(ProtocolTable::kFile, std::move(protocolPath)) {}

  // Both or neither; a failure of each file is logged once.
  bool bind(ReaderFunctions& reader, ProtocolFunctions& protocol) {
    return reader_.bind(reader) && protocol_.bind(protocol);
  }

 private:
  vendor::VendorLibrary reader_;
  vendor::VendorLibrary protocol_;
};

// The process's pair.
RfidLibraries& TheRfidLibraries();

}  // namespace vorna::rfidlib
