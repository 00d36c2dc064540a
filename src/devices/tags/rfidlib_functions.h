#pragma once
// The RFID reader library and its ISO 15693 protocol module: each function's
// exported name and type, written down once. The client binds through these
// tables only, and our stand-in libraries check their exports against them,
// so libraries with the same functions can take their place. Functions that
// return int32_t give 0 for success.
#include <cstdint>

namespace vorna::rfidlib {

// Opaque handles; null means none.
struct ReaderObject;
struct TagObject;
struct ParamListObject;
struct InventoryParamObject;
struct ReportObject;
using ReaderHandle = ReaderObject*;
using TagHandle = TagObject*;
using ParamList = ParamListObject*;
using InventoryParam = InventoryParamObject*;
using TagReport = ReportObject*;

// The connection string of the USB M201 reader.
inline constexpr const char* kM201Connection = "RDType=M201;CommType=USB;AddrMode=0;SerNum=0";
inline constexpr uint32_t kConfigBlockBytes = 8;
// RDR_GetTagDataReport: the first report of the last inventory, then the next.
inline constexpr uint8_t kFirstReport = 1;
inline constexpr uint8_t kNextReport = 2;
inline constexpr uint8_t kInventoryNewSearch = 1;
inline constexpr uint8_t kAddressedMode = 1;

enum ReaderFunction {
  kLoadReaderDrivers,
  kOpen,
  kClose,
  kGetReaderInfo,
  kConfigBlockRead,
  kConfigBlockWrite,
  kConfigBlockSave,
  kCreateParamList,
  kTagInventory,
  kGetTagDataReport,
  kTagDisconnect,
  kDestroyParamList,
};

enum ProtocolFunction {
  kCreateInventoryParam,
  kParseTagDataReport,
  kConnect,
  kReadMultipleBlocks,
  kWriteMultipleBlocks,
  kWriteDsfid,
};

template <ReaderFunction>
struct ReaderExport;
template <ProtocolFunction>
struct ProtocolExport;

struct ReaderTable {
  using Key = ReaderFunction;
  template <ReaderFunction F>
  using Entry = ReaderExport<F>;
  static constexpr const char* kFile = "librfidlib_reader.so";
};
struct ProtocolTable {
  using Key = ProtocolFunction;
  template <ProtocolFunction F>
  using Entry = ProtocolExport<F>;
  static constexpr const char* kFile = "librfidlib_aip_iso15693.so";
};

// Called once before the first open; the folder is null (the library's own).
template <>
struct ReaderExport<kLoadReaderDrivers> {
  static constexpr const char* kName = "RDR_LoadReaderDrivers";
  using Fn = int32_t (*)(const char* folder);
};
template <>
struct ReaderExport<kOpen> {
  static constexpr const char* kName = "RDR_Open";
  using Fn = int32_t (*)(const char* connection, ReaderHandle* reader);
};
template <>
struct ReaderExport<kClose> {
  static constexpr const char* kName = "RDR_Close";
  using Fn = int32_t (*)(ReaderHandle reader);
};
// 0 while the reader answers; `size` in: room in `out`, out: bytes given.
template <>
struct ReaderExport<kGetReaderInfo> {
  static constexpr const char* kName = "RDR_GetReaderInfor";
  using Fn = int32_t (*)(ReaderHandle reader, uint8_t item, char* out, uint32_t* size);
};
// The working copy of a configuration block (kConfigBlockBytes).
template <>
struct ReaderExport<kConfigBlockRead> {
  static constexpr const char* kName = "RDR_ConfigBlockRead";
  using Fn = int32_t (*)(ReaderHandle reader, uint16_t block, uint8_t* out, uint32_t size);
};
// Bit i of `mask` selects byte i of the working copy.
template <>
struct ReaderExport<kConfigBlockWrite> {
  static constexpr const char* kName = "RDR_ConfigBlockWrite";
  using Fn = int32_t (*)(ReaderHandle reader, uint16_t block, const uint8_t* data, uint32_t size,
                         uint16_t mask);
};
// Makes the working copy the one the reader starts from.
template <>
struct ReaderExport<kConfigBlockSave> {
  static constexpr const char* kName = "RDR_ConfigBlockSave";
  using Fn = int32_t (*)(ReaderHandle reader, uint16_t block);
};
template <>
struct ReaderExport<kCreateParamList> {
  static constexpr const char* kName = "RDR_CreateInvenParamSpecList";
  using Fn = ParamList (*)();
};
template <>
struct ReaderExport<kTagInventory> {
  static constexpr const char* kName = "RDR_TagInventory";
  using Fn = int32_t (*)(ReaderHandle reader, uint8_t mode, uint8_t antennaCount,
                         const uint8_t* antennas, ParamList list);
};
// Null when there is no (further) report.
template <>
struct ReaderExport<kGetTagDataReport> {
  static constexpr const char* kName = "RDR_GetTagDataReport";
  using Fn = TagReport (*)(ReaderHandle reader, uint8_t seek);
};
template <>
struct ReaderExport<kTagDisconnect> {
  static constexpr const char* kName = "RDR_TagDisconnect";
  using Fn = int32_t (*)(ReaderHandle reader, TagHandle tag);
};
template <>
struct ReaderExport<kDestroyParamList> {
  static constexpr const char* kName = "DNODE_Destroy";
  using Fn = int32_t (*)(ParamList list);
};

// Adds an ISO 15693 inventory to the list; null when it could not.
template <>
struct ProtocolExport<kCreateInventoryParam> {
  static constexpr const char* kName = "ISO15693_CreateInvenParam";
  using Fn = InventoryParam (*)(ParamList list, uint8_t antenna, uint8_t useAfi, uint8_t afi,
                                uint8_t slots);
};
// One tag of the inventory: `tagType` is passed on to the connection.
template <>
struct ProtocolExport<kParseTagDataReport> {
  static constexpr const char* kName = "ISO15693_ParseTagDataReport";
  using Fn = int32_t (*)(TagReport report, uint32_t* protocolId, uint32_t* tagType,
                         uint32_t* antenna, uint8_t* dsfid, uint8_t* uid8);
};
template <>
struct ProtocolExport<kConnect> {
  static constexpr const char* kName = "ISO15693_Connect";
  using Fn = int32_t (*)(ReaderHandle reader, uint32_t tagType, uint8_t mode, const uint8_t* uid8,
                         TagHandle* tag);
};
// Blocks of 4 bytes from `first` into `out` (room for `size` bytes).
template <>
struct ProtocolExport<kReadMultipleBlocks> {
  static constexpr const char* kName = "ISO15693_ReadMultiBlocks";
  using Fn = int32_t (*)(ReaderHandle reader, TagHandle tag, uint8_t withSecurity, uint32_t first,
                         uint32_t count, uint32_t* blocksRead, uint8_t* out, uint32_t size,
                         uint32_t* bytesRead);
};
// `length` is 4 × `count`; a write that fails writes nothing.
template <>
struct ProtocolExport<kWriteMultipleBlocks> {
  static constexpr const char* kName = "ISO15693_WriteMultipleBlocks";
  using Fn = int32_t (*)(ReaderHandle reader, TagHandle tag, uint32_t first, uint32_t count,
                         const uint8_t* data, uint32_t length);
};
template <>
struct ProtocolExport<kWriteDsfid> {
  static constexpr const char* kName = "ISO15693_WriteDSFID";
  using Fn = int32_t (*)(ReaderHandle reader, TagHandle tag, uint8_t dsfid);
};

}  // namespace vorna::rfidlib
