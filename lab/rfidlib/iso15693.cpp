// librfidlib_aip_iso15693.so: the ISO 15693 protocol module of our RFID reader
// library. It keeps no state of its own: readers, lists, reports and tag
// connections are the reader library's (reader_module.h), and the tags are
// the lab's, changed under the lab lock.
#include <algorithm>
#include <cstring>
#include <optional>

#include "lab/devices/stand_in/stand_in.h"
#include "lab/devices/tags/lab_tag_reader.h"
#include "lab/devices/tags/tag_field.h"
#include "lab/rfidlib/reader_module.h"

namespace vorna::lab::rfid {
namespace {

namespace rl = rfidlib;

// Runs `command` on the M201 with that attach number and the tag `uid` in its
// field, under the lab lock, keeping what it changed in the tag.
template <class Command>
int32_t WithTagOnM201(uint32_t attach, const LabTagUid& uid, Command command) {
  if (attach == 0) return kNoReader;
  return Guarded(kFailed, [&] {
    DeviceLabLock lock;
    if (!lock.Held()) return kNoReader;
    const std::optional<LabTagReader> reader = TagReaderByAttach(attach);
    if (!reader || reader->type != TagReaderType::kM201) return kNoReader;
    return ActOnTag(*reader, TagUidText(uid), command) ? kOk : kFailed;
  });
}

// The same for the tag a connection names.
template <class Command>
int32_t WithConnectedTag(rl::ReaderHandle reader, rl::TagHandle tag, Command command) {
  LabTagUid uid{};
  const uint32_t attach = rfidlib_module_connection(reader, tag, uid.data());
  if (attach == 0) return kBadArgument;
  return WithTagOnM201(attach, uid, command);
}

}  // namespace
}  // namespace vorna::lab::rfid

using namespace vorna::lab;
using namespace vorna::lab::rfid;

RFIDLIB_EXPORT rl::InventoryParam ISO15693_CreateInvenParam(rl::ParamList list, uint8_t, uint8_t,
                                                            uint8_t, uint8_t) {
  return rfidlib_module_add_iso15693(list);
}

RFIDLIB_EXPORT int32_t ISO15693_ParseTagDataReport(rl::TagReport report, uint32_t* protocolId,
                                                   uint32_t* tagType, uint32_t* antenna,
                                                   uint8_t* dsfid, uint8_t* uid8) {
  if (protocolId == nullptr || tagType == nullptr || antenna == nullptr || dsfid == nullptr ||
      uid8 == nullptr)
    return kBadArgument;
  uint8_t bytes[kReportBytes] = {};
  const int32_t size = rfidlib_module_report_bytes(report, bytes, sizeof bytes);
  if (size != static_cast<int32_t>(kReportBytes) || bytes[0] != kIso15693Id) return kFailed;
  *protocolId = bytes[0];
  *tagType = bytes[1];
  *antenna = bytes[2];
  *dsfid = bytes[3];
  std::memcpy(uid8, bytes + 4, 8);
  return kOk;
}

// Only a tag in the reader's field can be connected to.
RFIDLIB_EXPORT int32_t ISO15693_Connect(rl::ReaderHandle reader, uint32_t tagType, uint8_t mode,
                                        const uint8_t* uid8, rl::TagHandle* tag) {
  if (uid8 == nullptr || tag == nullptr || tagType != kIso15693TagType ||
      mode != rl::kAddressedMode)
    return kBadArgument;
  LabTagUid uid{};
  std::copy_n(uid8, uid.size(), uid.begin());
  const int32_t found =
      WithTagOnM201(rfidlib_module_reader_attach(reader), uid, [](LabTag&) { return true; });
  if (found != kOk) return found;
  *tag = rfidlib_module_connect(reader, uid8);
  return *tag != nullptr ? kOk : kFailed;
}

RFIDLIB_EXPORT int32_t ISO15693_ReadMultiBlocks(rl::ReaderHandle reader, rl::TagHandle tag,
                                                uint8_t withSecurity, uint32_t first,
                                                uint32_t count, uint32_t* blocksRead, uint8_t* out,
                                                uint32_t size, uint32_t* bytesRead) {
  if (blocksRead == nullptr || out == nullptr || bytesRead == nullptr || withSecurity != 0 ||
      count == 0 || count > size / 4)
    return kBadArgument;
  return WithConnectedTag(reader, tag, [&](LabTag& found) {
    if (!ReadTagBlocks(found, first, count, out)) return false;
    *blocksRead = count;
    *bytesRead = 4 * count;
    return true;
  });
}

RFIDLIB_EXPORT int32_t ISO15693_WriteMultipleBlocks(rl::ReaderHandle reader, rl::TagHandle tag,
                                                    uint32_t first, uint32_t count,
                                                    const uint8_t* data, uint32_t length) {
  if (data == nullptr || count == 0 || length != 4 * static_cast<uint64_t>(count))
    return kBadArgument;
  return WithConnectedTag(reader, tag,
                          [&](LabTag& found) { return WriteTagBlocks(found, first, count, data); });
}

RFIDLIB_EXPORT int32_t ISO15693_WriteDSFID(rl::ReaderHandle reader, rl::TagHandle tag,
                                           uint8_t dsfid) {
  return WithConnectedTag(reader, tag, [&](LabTag& found) {
    found.dsfid = dsfid;
    return true;
  });
}

// Each export has the type the client binds it with.
static_assert(
    HasTableType<rl::ProtocolExport<rl::kCreateInventoryParam>>(ISO15693_CreateInvenParam));
static_assert(
    HasTableType<rl::ProtocolExport<rl::kParseTagDataReport>>(ISO15693_ParseTagDataReport));
static_assert(HasTableType<rl::ProtocolExport<rl::kConnect>>(ISO15693_Connect));
static_assert(HasTableType<rl::ProtocolExport<rl::kReadMultipleBlocks>>(ISO15693_ReadMultiBlocks));
static_assert(
    HasTableType<rl::ProtocolExport<rl::kWriteMultipleBlocks>>(ISO15693_WriteMultipleBlocks));
static_assert(HasTableType<rl::ProtocolExport<rl::kWriteDsfid>>(ISO15693_WriteDSFID));
