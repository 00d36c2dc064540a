// librfidlib_reader.so: the RFID reader library over the device lab's M201
// tag readers. It keeps, for this process, the open readers, the parameter
// lists, each reader's inventory reports and the tag connections, in fixed
// tables that are set up before any code runs and never torn down, so a
// reader closed during exit still finds them. Every lab access takes the lab
// lock; every answer is a code, never an exception.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lab/devices/stand_in/open_handles.h"
#include "lab/devices/stand_in/stand_in.h"
#include "lab/devices/tags/lab_tag_reader.h"
#include "lab/devices/tags/tag_field.h"
#include "lab/rfidlib/reader_module.h"

namespace vorna::lab::rfid {
namespace {

namespace rl = rfidlib;

// RDR_CreateInvenParamSpecList returns null once all 16 lists are live at the same time.
constexpr int kParamLists = 16;
// RDR_TagInventory stops adding reports at 64; further tags in the field are not reported.
constexpr uint32_t kMostReports = 64;  // tags one inventory reports
// The slot count is also the multiplier in a tag handle's value (serial * 64 + slot), so changing
// it changes every handle.
constexpr int kConnections = 64;

// Only the first `size` bytes count: 12 for a whole report, 5 for a garbled one, which keeps only
// the four head bytes and the UID's first byte.
struct Report {
  uint8_t size;
  uint8_t bytes[kReportBytes];
};
// One per handle slot, found by SlotOf; `handle` says which open handle filled it, so a handle
// that reuses the slot does not read another's reports. `next` is the RDR_GetTagDataReport cursor;
// `count` is at most 64.
struct Inventory {
  int32_t handle;  // the handle these reports belong to
  uint32_t count;
  uint32_t next;
  Report reports[kMostReports];
};
// A list handle is the address of its entry; `iso15693` is set only through
// rfidlib_module_add_iso15693, and RDR_TagInventory refuses a list without it.
struct ParamListEntry {
  bool live;
  bool iso15693;
};
// `serial` is fresh for each connect, so a tag handle kept after its slot was freed and reused no
// longer matches in LiveConnection.
struct Connection {
  int32_t reader;  // 0: free
  uint32_t serial;
  uint8_t uid[8];
};

// Plain tables, touched only under g_lock, which needs no tearing down.
static_assert(std::is_trivially_destructible_v<std::mutex>);
// RDR_Open takes this lock while it holds the lab lock, and RDR_TagInventory releases it before
// WithM201 takes the lab lock.
std::mutex g_lock;
Inventory g_inventories[kHandleSlots];
ParamListEntry g_lists[kParamLists];
Connection g_connections[kConnections];
// Bumped on every connect; only its value modulo 0xffffff plus one is stored.
uint32_t g_connectionSerial = 0;
// RDR_Open fails until RDR_LoadReaderDrivers has run; atomic because it is read without g_lock.
std::atomic<bool> g_driversLoaded{false};

// A reader handle is the handle number cast to a pointer: pointer 3 gives handle 3, while null or
// a value above INT32_MAX gives -1.
int32_t HandleOf(rl::ReaderHandle reader) {
  const auto bits = reinterpret_cast<uintptr_t>(reader);
  return bits > 0 && bits <= INT32_MAX ? static_cast<int32_t>(bits) : -1;
}

rl::ReaderHandle ReaderHandleFor(int32_t handle) {
  return reinterpret_cast<rl::ReaderHandle>(static_cast<uintptr_t>(handle));
}

// Exactly the M201's connection string, its fields in any order.
bool IsM201Connection(std::string_view text) {
  const std::string_view wanted[] = {"RDType=M201", "CommType=USB", "AddrMode=0", "SerNum=0"};
  bool seen[std::size(wanted)] = {};
  // The loop runs with `at == text.size()` too, so a trailing ';' yields an empty last field,
  // which matches nothing and rejects the text.
  for (size_t at = 0; at <= text.size();) {
    // With no further ';', find gives npos and the field runs to the end; `at` then becomes size +
    // 1 and the loop stops.
    const size_t end = std::min(text.find(';', at), text.size());
    const auto* match = std::find(std::begin(wanted), std::end(wanted), text.substr(at, end - at));
    // An unknown field or a repeated one, such as "SerNum=0" twice, fails at once.
    if (match == std::end(wanted) || seen[match - std::begin(wanted)]) return false;
    seen[match - std::begin(wanted)] = true;
    at = end + 1;
  }
  // "SerNum=0;AddrMode=0;CommType=USB;RDType=M201" passes; leaving out any one of the four fails
  // here.
  return std::all_of(std::begin(seen), std::end(seen), [](bool b) { return b; });
}

// Runs `command` on the M201 the handle names, under the lab lock, and keeps
// what it changed.
template <class Command>
int32_t WithM201(rl::ReaderHandle reader, Command command) {
  return Guarded(kFailed, [&] {
    // Attach number 0 means the handle is not open, so that case is answered before the lab lock
    // is taken.
    const uint32_t attach = AttachOf(HandleOf(reader));
    if (attach == 0) return kNoReader;
    DeviceLabLock lock;
    if (!lock.Held()) return kNoReader;
    std::optional<LabTagReader> found = TagReaderByAttach(attach);
    if (!found || found->type != TagReaderType::kM201) return kNoReader;
    // The reader is formatted before and after the command and saved only when the text differs,
    // so read-only commands write nothing to the lab.
    const std::string before = FormatLabTagReader(*found);
    const int32_t result = command(*found);
    // A failed save turns even a successful command into kFailed.
    if (FormatLabTagReader(*found) != before && !SaveLabTagReader(*found, LabWrite::kWorkingState))
      return kFailed;
    return result;
  });
}

Report MakeReport(const LabTag& tag) {
  Report report{};
  report.size = static_cast<uint8_t>(tag.garbled ? kGarbledReportBytes : kReportBytes);
  // The antenna is always 1.
  const uint8_t head[] = {kIso15693Id, kIso15693TagType, 1, tag.dsfid};
  std::memcpy(report.bytes, head, sizeof head);
  std::memcpy(report.bytes + sizeof head, tag.uid.data(), tag.uid.size());
  return report;
}

ParamListEntry* LiveList(rl::ParamList list) {
  for (ParamListEntry& entry : g_lists)
    if (reinterpret_cast<rl::ParamList>(&entry) == list && entry.live) return &entry;
  return nullptr;
}

// The connection `tag` names, when it is live and belongs to `handle`.
Connection* LiveConnection(int32_t handle, rl::TagHandle tag) {
  // Example: serial 5 in slot 3 gives handle 323; 323 % 64 is 3, and entry 3 must still hold
  // serial 5 and this reader. A reconnect in slot 3 gets a new serial, so 323 fails.
  const auto bits = reinterpret_cast<uintptr_t>(tag);
  const size_t slot = bits % kConnections;
  Connection& entry = g_connections[slot];
  // `handle <= 0` also keeps a -1 from HandleOf from matching, and a free entry has reader 0.
  if (handle <= 0 || entry.reader != handle ||
      bits != static_cast<uintptr_t>(entry.serial) * kConnections + slot)
    return nullptr;
  return &entry;
}

// Runs under g_lock. Clearing the inventory sets its handle and count to 0, so report pointers
// given out earlier no longer resolve in rfidlib_module_report_bytes.
void ForgetReader(int32_t handle) {
  const int slot = SlotOf(handle);
  if (slot >= 0) g_inventories[slot] = Inventory{};
  for (Connection& entry : g_connections)
    if (entry.reader == handle) entry = Connection{};
}

}  // namespace
}  // namespace vorna::lab::rfid

using namespace vorna::lab;
using namespace vorna::lab::rfid;
using vorna::DeviceLabLock;
using vorna::LabWrite;

RFIDLIB_EXPORT int32_t RDR_LoadReaderDrivers(const char*) {
  g_driversLoaded = true;
  return kOk;
}

// The first M201 of the lab in attach order, starting from its saved
// configuration.
RFIDLIB_EXPORT int32_t RDR_Open(const char* connection, rl::ReaderHandle* reader) {
  if (connection == nullptr || reader == nullptr || !IsM201Connection(connection))
    return kBadArgument;
  if (!g_driversLoaded) return kFailed;
  return Guarded(kFailed, [&] {
    DeviceLabLock lock;
    if (!lock.Held()) return kNoReader;
    // Only the first M201 is opened; the loop returns on it whether it succeeds or fails.
    for (LabTagReader& found : LoadLabTagReaders()) {
      if (found.type != TagReaderType::kM201) continue;
      bool changed = false;
      for (ConfigCopies& copies : found.config) {
        // The working copy of every config block goes back to the saved copy; the lab is written
        // only if some block differed.
        changed = changed || copies.working != copies.saved;
        copies.working = copies.saved;
      }
      if (changed && !SaveLabTagReader(found, LabWrite::kWorkingState)) return kFailed;
      const int32_t handle = OpenHandle(found.attach);
      if (handle < 0) return kFailed;
      std::lock_guard<std::mutex> guard(g_lock);
      // Clears what an earlier holder of the same handle left in the tables.
      ForgetReader(handle);
      // Owning the inventory, with a count of 0, makes RDR_GetTagDataReport return null until an
      // inventory is run.
      g_inventories[SlotOf(handle)].handle = handle;
      *reader = ReaderHandleFor(handle);
      return kOk;
    }
    // No M201 in the lab.
    return kNoReader;
  });
}

RFIDLIB_EXPORT int32_t RDR_Close(rl::ReaderHandle reader) {
  const int32_t handle = HandleOf(reader);
  std::lock_guard<std::mutex> guard(g_lock);
  // Reports and connections are dropped whether or not CloseHandle then succeeds.
  ForgetReader(handle);
  return CloseHandle(handle) ? kOk : kNoReader;
}

RFIDLIB_EXPORT int32_t RDR_GetReaderInfor(rl::ReaderHandle reader, uint8_t item, char* out,
                                          uint32_t* size) {
  constexpr char kInfo[6] = {'M', '2', '0', '1', 1, 0};
  // `*size` is the buffer's capacity on entry and the byte count written on return, always 6.
  if (item != 0 || out == nullptr || size == nullptr || *size < sizeof kInfo) return kBadArgument;
  return WithM201(reader, [&](LabTagReader&) {
    std::memcpy(out, kInfo, sizeof kInfo);
    *size = sizeof kInfo;
    return kOk;
  });
}

RFIDLIB_EXPORT int32_t RDR_ConfigBlockRead(rl::ReaderHandle reader, uint16_t block, uint8_t* out,
                                           uint32_t size) {
  if (out == nullptr || block >= kConfigBlocks || size < sizeof(ConfigBlock)) return kBadArgument;
  return WithM201(reader, [&](LabTagReader& found) {
    // Reads the working copy, which may differ from the saved one until RDR_ConfigBlockSave.
    std::memcpy(out, found.config[block].working.data(), sizeof(ConfigBlock));
    return kOk;
  });
}

RFIDLIB_EXPORT int32_t RDR_ConfigBlockWrite(rl::ReaderHandle reader, uint16_t block,
                                            const uint8_t* data, uint32_t size, uint16_t mask) {
  // Bit i of `mask` selects byte i of the block: mask 0x05 changes bytes 0 and 2 and leaves the
  // others.
  if (data == nullptr || block >= kConfigBlocks || size < sizeof(ConfigBlock) || mask > 0xff)
    return kBadArgument;
  return WithM201(reader, [&](LabTagReader& found) {
    ConfigBlock& working = found.config[block].working;
    for (size_t i = 0; i < working.size(); ++i)
      if (mask & (1u << i)) working[i] = data[i];
    return kOk;
  });
}

RFIDLIB_EXPORT int32_t RDR_ConfigBlockSave(rl::ReaderHandle reader, uint16_t block) {
  if (block >= kConfigBlocks) return kBadArgument;
  return WithM201(reader, [&](LabTagReader& found) {
    // Marks the block's saved copy in the formatted reader, which WithM201 then writes to the lab.
    found.config[block].saved = found.config[block].working;
    return kOk;
  });
}

RFIDLIB_EXPORT rl::ParamList RDR_CreateInvenParamSpecList() {
  std::lock_guard<std::mutex> guard(g_lock);
  for (ParamListEntry& entry : g_lists) {
    if (entry.live) continue;
    entry = ParamListEntry{true, false};
    return reinterpret_cast<rl::ParamList>(&entry);
  }
  return nullptr;
}

RFIDLIB_EXPORT int32_t DNODE_Destroy(rl::ParamList list) {
  std::lock_guard<std::mutex> guard(g_lock);
  ParamListEntry* entry = LiveList(list);
  if (entry == nullptr) return kBadArgument;
  *entry = ParamListEntry{};
  return kOk;
}

// Reports every tag in the reader's field, in placement order.
RFIDLIB_EXPORT int32_t RDR_TagInventory(rl::ReaderHandle reader, uint8_t, uint8_t, const uint8_t*,
                                        rl::ParamList list) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    const ParamListEntry* entry = LiveList(list);
    // The list is checked under g_lock and the lock is released before WithM201 takes the lab
    // lock.
    if (entry == nullptr || !entry->iso15693) return kBadArgument;
  }
  std::vector<Report> reports;
  const int32_t result = WithM201(reader, [&](LabTagReader& found) {
    for (const LabTag& tag : TagsInField(found))
      if (reports.size() < kMostReports) reports.push_back(MakeReport(tag));
    return kOk;
  });
  if (result != kOk) return result;
  // Each inventory replaces the previous one, so report pointers handed out earlier now point at
  // the new contents.
  const int32_t handle = HandleOf(reader);
  std::lock_guard<std::mutex> guard(g_lock);
  const int slot = SlotOf(handle);
  if (slot < 0) return kNoReader;
  Inventory& inventory = g_inventories[slot];
  inventory.handle = handle;
  inventory.count = static_cast<uint32_t>(reports.size());
  inventory.next = 0;
  std::copy(reports.begin(), reports.end(), inventory.reports);
  return kOk;
}

// With count 2: kFirstReport gives report 0, kNextReport gives report 1, and another kNextReport
// gives null. Any other `seek` value also gives null.
RFIDLIB_EXPORT rl::TagReport RDR_GetTagDataReport(rl::ReaderHandle reader, uint8_t seek) {
  const int32_t handle = HandleOf(reader);
  std::lock_guard<std::mutex> guard(g_lock);
  const int slot = SlotOf(handle);
  if (slot < 0 || (seek != rl::kFirstReport && seek != rl::kNextReport)) return nullptr;
  Inventory& inventory = g_inventories[slot];
  // The slot belongs to another handle, or no inventory has been set up for this one.
  if (inventory.handle != handle) return nullptr;
  if (seek == rl::kFirstReport) inventory.next = 0;
  if (inventory.next >= inventory.count) return nullptr;
  return reinterpret_cast<rl::TagReport>(&inventory.reports[inventory.next++]);
}

RFIDLIB_EXPORT int32_t RDR_TagDisconnect(rl::ReaderHandle reader, rl::TagHandle tag) {
  std::lock_guard<std::mutex> guard(g_lock);
  Connection* entry = LiveConnection(HandleOf(reader), tag);
  if (entry == nullptr) return kBadArgument;
  *entry = Connection{};
  return kOk;
}

RFIDLIB_EXPORT uint32_t rfidlib_module_reader_attach(rl::ReaderHandle reader) {
  return AttachOf(HandleOf(reader));
}

RFIDLIB_EXPORT rl::InventoryParam rfidlib_module_add_iso15693(rl::ParamList list) {
  std::lock_guard<std::mutex> guard(g_lock);
  ParamListEntry* entry = LiveList(list);
  if (entry == nullptr) return nullptr;
  entry->iso15693 = true;
  // Returns the list's own address as the inventory parameter.
  return reinterpret_cast<rl::InventoryParam>(entry);
}

RFIDLIB_EXPORT int32_t rfidlib_module_report_bytes(rl::TagReport report, uint8_t* out,
                                                   uint32_t size) {
  if (report == nullptr || out == nullptr) return -1;
  std::lock_guard<std::mutex> guard(g_lock);
  for (const Inventory& inventory : g_inventories) {
    // Skips empty inventories and those whose handle has no slot; the report is found by comparing
    // its address with every stored report.
    if (inventory.handle == 0 || SlotOf(inventory.handle) < 0) continue;
    for (uint32_t i = 0; i < inventory.count; ++i) {
      const Report& entry = inventory.reports[i];
      if (reinterpret_cast<rl::TagReport>(const_cast<Report*>(&entry)) != report) continue;
      // At most `size` bytes are copied, so a garbled report yields 5 and a whole one 12.
      const uint32_t count = std::min<uint32_t>(entry.size, size);
      std::memcpy(out, entry.bytes, count);
      return static_cast<int32_t>(count);
    }
  }
  return -1;
}

RFIDLIB_EXPORT rl::TagHandle rfidlib_module_connect(rl::ReaderHandle reader, const uint8_t* uid8) {
  const int32_t handle = HandleOf(reader);
  // Only the handle is checked here; whether the tag is in the field is left to the caller.
  if (uid8 == nullptr || AttachOf(handle) == 0) return nullptr;
  std::lock_guard<std::mutex> guard(g_lock);
  for (size_t slot = 0; slot < kConnections; ++slot) {
    Connection& entry = g_connections[slot];
    if (entry.reader != 0) continue;
    // Serials start at 1, so no live tag handle is null.
    entry.serial = ++g_connectionSerial % 0x00ffffff + 1;
    entry.reader = handle;
    std::memcpy(entry.uid, uid8, sizeof entry.uid);
    // Serials run from 1 to 0xffffff, so the largest handle, 0xffffff * 64 + 63, stays below 2^30.
    return reinterpret_cast<rl::TagHandle>(static_cast<uintptr_t>(entry.serial) * kConnections +
                                           slot);
  }
  return nullptr;
}

RFIDLIB_EXPORT uint32_t rfidlib_module_connection(rl::ReaderHandle reader, rl::TagHandle tag,
                                                  uint8_t* uid8) {
  const int32_t handle = HandleOf(reader);
  if (uid8 == nullptr) return 0;
  std::lock_guard<std::mutex> guard(g_lock);
  const Connection* entry = LiveConnection(handle, tag);
  if (entry == nullptr) return 0;
  std::memcpy(uid8, entry->uid, sizeof entry->uid);
  // The attach number doubles as success: 0 when the connection is not live or the reader is
  // closed.
  return AttachOf(handle);
}

// Each export has the type the client binds it with.
static_assert(HasTableType<rl::ReaderExport<rl::kLoadReaderDrivers>>(RDR_LoadReaderDrivers));
static_assert(HasTableType<rl::ReaderExport<rl::kOpen>>(RDR_Open));
static_assert(HasTableType<rl::ReaderExport<rl::kClose>>(RDR_Close));
static_assert(HasTableType<rl::ReaderExport<rl::kGetReaderInfo>>(RDR_GetReaderInfor));
static_assert(HasTableType<rl::ReaderExport<rl::kConfigBlockRead>>(RDR_ConfigBlockRead));
static_assert(HasTableType<rl::ReaderExport<rl::kConfigBlockWrite>>(RDR_ConfigBlockWrite));
static_assert(HasTableType<rl::ReaderExport<rl::kConfigBlockSave>>(RDR_ConfigBlockSave));
static_assert(HasTableType<rl::ReaderExport<rl::kCreateParamList>>(RDR_CreateInvenParamSpecList));
static_assert(HasTableType<rl::ReaderExport<rl::kTagInventory>>(RDR_TagInventory));
static_assert(HasTableType<rl::ReaderExport<rl::kGetTagDataReport>>(RDR_GetTagDataReport));
static_assert(HasTableType<rl::ReaderExport<rl::kTagDisconnect>>(RDR_TagDisconnect));
static_assert(HasTableType<rl::ReaderExport<rl::kDestroyParamList>>(DNODE_Destroy));
