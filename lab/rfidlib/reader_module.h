#pragma once
// What our RFID reader library offers its protocol modules: the state of open
// readers, parameter lists, inventory reports and tag connections lives in the
// reader library alone, and a module reaches it through these exports. Also
// the layout of a report, which the reader library writes and the ISO 15693
// module parses.
#include <cstdint>

#include "devices/tags/rfidlib_functions.h"

#define RFIDLIB_EXPORT extern "C" __attribute__((visibility("default")))

namespace vorna::lab::rfid {

inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFailed = -1;    // the reader or the tag did not do it
inline constexpr int32_t kNoReader = -2;  // a bad or closed handle; the reader is gone
inline constexpr int32_t kBadArgument = -3;

// A report: the protocol's id, the tag type, the antenna, the DSFID, then
// the UID (8 bytes, as the lab holds it). A report cut short is garbled.
inline constexpr uint8_t kIso15693Id = 1;
inline constexpr uint8_t kIso15693TagType = 1;
inline constexpr uint32_t kReportBytes = 12;
inline constexpr uint32_t kGarbledReportBytes = 5;

}  // namespace vorna::lab::rfid

// The lab's attach number of the reader an open handle names; 0 otherwise.
RFIDLIB_EXPORT uint32_t rfidlib_module_reader_attach(vorna::rfidlib::ReaderHandle reader);
// Marks the list as asking for an ISO 15693 inventory; null for a list that
// is not live.
RFIDLIB_EXPORT vorna::rfidlib::InventoryParam rfidlib_module_add_iso15693(
    vorna::rfidlib::ParamList list);
// Copies a live report's bytes (at most `size`); their count, or -1.
RFIDLIB_EXPORT int32_t rfidlib_module_report_bytes(vorna::rfidlib::TagReport report, uint8_t* out,
                                                   uint32_t size);
// A connection to the tag `uid8` (lab order) on an open reader; null when the
// handle is not open or every connection is taken.
RFIDLIB_EXPORT vorna::rfidlib::TagHandle rfidlib_module_connect(vorna::rfidlib::ReaderHandle reader,
                                                                const uint8_t* uid8);
// The UID a live connection of that reader names; the reader's attach number,
// or 0 when the connection or the reader is not live.
RFIDLIB_EXPORT uint32_t rfidlib_module_connection(vorna::rfidlib::ReaderHandle reader,
                                                  vorna::rfidlib::TagHandle tag, uint8_t* uid8);
