// libhfrdapi-pcsc.so: the HF reader library's card operations on the
// contact-less readers of PC/SC. Every PC/SC reader counts as a card reader
// (model "750A"); the reader manages its own field and protocol, so those
// calls only check the handle. The reader's key store and key slots come
// from the desk user's key-store file. Every export checks its arguments and
// answers with a code, never an exception.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "devices/hfrdapi/hfrdapi_ordinals.h"
#include "key_store_slots.h"
#include "lab/devices/cards/block_cipher.h"
#include "pcsc_readers.h"

// extern "C" keeps the export names unmangled, and default visibility keeps them visible from the
// shared library whatever the build's visibility default.
#define HFRDAPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace vorna::pcsc {
namespace {

namespace hf = hfrdapi;

// Copied without its terminating NUL: sizeof kModel - 1 is 4 bytes.
constexpr char kModel[] = "750A";
constexpr uint8_t kTypeA = 0x41;
constexpr uint8_t kIso15693 = 0x31;
constexpr uint8_t kRequestIdle = 0x26;
constexpr uint8_t kRequestAll = 0x52;
// The key store is read as kStorePages pages of kStorePageBytes each; byte page * 128 + offset of
// LoadKeyStore's bytes is the start.
constexpr int32_t kStorePageBytes = 128;
constexpr int32_t kStorePages = 4;

// Turns any exception from the body into kFailed, so no exception crosses the C interface.
template <class Body>
int32_t Guarded(Body body) {
  try {
    return body();
  } catch (...) {
    return kFailed;
  }
}

}  // namespace
}  // namespace vorna::pcsc

using namespace vorna::pcsc;

HFRDAPI_EXPORT int32_t hfrd_device_count(uint16_t vendor, uint16_t product, int32_t* count) {
  // *count is zeroed first inside the body, so a foreign vendor or product, a failure and an
  // exception all leave it 0. A foreign ID is answered with kOk rather than an error.
  if (count == nullptr) return kBadArgument;
  return Guarded([&] {
    *count = 0;
    if (vendor != hf::kVendorId || product != hf::kProductId) return kOk;
    return TheReaders().count(*count);
  });
}

HFRDAPI_EXPORT int32_t hfrd_open(int32_t* handle, int32_t index, uint16_t vendor,
                                 uint16_t product) {
  if (handle == nullptr) return kBadArgument;
  // Unlike hfrd_device_count, foreign IDs here give kNoDevice. The index counts readers in the
  // order readersInOrder gives at the moment of opening.
  if (vendor != hf::kVendorId || product != hf::kProductId) return kNoDevice;
  return Guarded([&] { return TheReaders().open(index, *handle); });
}

HFRDAPI_EXPORT int32_t hfrd_connected(int32_t handle) {
  // The outer comparison reduces every result, including the code for an exception, to 1 or 0.
  return Guarded([&] { return TheReaders().connected(handle) ? 1 : 0; }) == 1 ? 1 : 0;
}

HFRDAPI_EXPORT int32_t hfrd_close(int32_t* handle) {
  if (handle == nullptr) return kBadArgument;
  // *handle becomes -1 even when close fails, so the caller's variable never keeps a number that
  // is no longer bound.
  const int32_t result = Guarded([&] { return TheReaders().close(*handle); });
  *handle = -1;
  return result;
}

HFRDAPI_EXPORT int32_t hfrd_model(int32_t handle, uint8_t* model16, uint8_t* length) {
  if (model16 == nullptr || length == nullptr) return kBadArgument;
  return Guarded([&] {
    const int32_t result = TheReaders().present(handle);
    if (result != kOk) return result;
    // The 16-byte buffer is zeroed, then takes "750A" in its first 4 bytes, with length 4.
    std::fill_n(model16, 16, 0);
    std::memcpy(model16, kModel, sizeof kModel - 1);
    *length = sizeof kModel - 1;
    return kOk;
  });
}

HFRDAPI_EXPORT int32_t hfrd_status(int32_t handle, uint32_t* status) {
  if (status == nullptr) return kBadArgument;
  return Guarded([&] {
    const int32_t result = TheReaders().present(handle);
    // *status is written only for a present reader, and then always as 1.
    if (result == kOk) *status = 1;
    return result;
  });
}

// The number is the beep's length in tens of milliseconds.
HFRDAPI_EXPORT int32_t hfrd_buzzer(int32_t handle, int32_t pattern) {
  // The range matches the uint8_t the value is narrowed to. A pattern of 0 is accepted and beep
  // returns kOk without sound.
  if (pattern < 0 || pattern > 255) return kBadArgument;
  return Guarded([&] { return TheReaders().beep(handle, static_cast<uint8_t>(pattern)); });
}

HFRDAPI_EXPORT int32_t hfrd_rf_field(int32_t handle, uint8_t on) {
  if (on > 1) return kBadArgument;
  // Only the argument and the reader's presence are checked; nothing is switched.
  return Guarded([&] { return TheReaders().present(handle); });
}

// Type A cards only: a PC/SC reader's ISO 15693 tags are no storage cards.
HFRDAPI_EXPORT int32_t hfrd_protocol(int32_t handle, uint8_t protocol) {
  if (protocol != kTypeA && protocol != kIso15693) return kBadArgument;
  return Guarded([&] {
    const int32_t result = TheReaders().present(handle);
    // This parses as (result == kOk && protocol != kTypeA) ? kFailed : result. A present reader
    // thus refuses ISO 15693 with kFailed, and a missing reader's own code passes through for
    // either protocol.
    return result == kOk && protocol != kTypeA ? kFailed : result;
  });
}

HFRDAPI_EXPORT int32_t hfrd_read_key_store(int32_t handle, int32_t page, int32_t offset,
                                           int32_t length, uint8_t* out) {
  // The bound offset > 128 - length avoids computing offset + length. Offset 112 with length 16
  // ends on the page's last byte and passes; offset 120 with length 16 fails. Any length above 128
  // fails for every offset.
  if (out == nullptr || page < 0 || page >= kStorePages || offset < 0 || length <= 0 ||
      offset > kStorePageBytes - length)
    return kBadArgument;
  return Guarded([&] {
    if (const int32_t result = TheReaders().present(handle); result != kOk) return result;
    const std::optional<vorna::KeyStoreBytes> store = LoadKeyStore();
    if (!store) return kFailed;
    // For example, page 2 and offset 5 read from byte 2 * 128 + 5 = 261.
    const size_t at = static_cast<size_t>(page) * kStorePageBytes + static_cast<size_t>(offset);
    std::copy_n(store->data() + at, length, out);
    return kOk;
  });
}

HFRDAPI_EXPORT int32_t hfrd_encrypt(uint8_t* out, const uint8_t* in, int32_t length,
                                    const uint8_t* key, int32_t keyLength) {
  // No handle is involved. The arguments go to CipherExport unchanged, outside Guarded.
  return vorna::lab::CipherExport(out, in, length, key, keyLength, true);
}

HFRDAPI_EXPORT int32_t hfrd_decrypt(uint8_t* out, const uint8_t* in, int32_t length,
                                    const uint8_t* key, int32_t keyLength) {
  return vorna::lab::CipherExport(out, in, length, key, keyLength, false);
}

HFRDAPI_EXPORT int32_t hfrd_card_request(int32_t handle, uint8_t code, uint32_t* cardType) {
  // Only the two request codes are accepted; kRequestAll is the one that also reaches a halted
  // card.
  if (cardType == nullptr || (code != kRequestIdle && code != kRequestAll)) return kBadArgument;
  return Guarded([&] { return TheReaders().request(handle, code == kRequestAll, *cardType); });
}

// Writes the whole UID, as a reader does: up to 10 bytes.
HFRDAPI_EXPORT int32_t hfrd_card_anticollision(int32_t handle, uint8_t level, uint8_t* uid,
                                               uint8_t* uidLength) {
  // Only level 0 is accepted. Every byte of the stored UID is copied, so uid must have room for
  // the longest UID connectCard accepts (10 bytes).
  if (uid == nullptr || uidLength == nullptr || level != 0) return kBadArgument;
  return Guarded([&] {
    std::vector<uint8_t> found;
    const int32_t result = TheReaders().anticollision(handle, found);
    if (result != kOk) return result;
    std::copy(found.begin(), found.end(), uid);
    *uidLength = static_cast<uint8_t>(found.size());
    return kOk;
  });
}

HFRDAPI_EXPORT int32_t hfrd_card_select(int32_t handle, const uint8_t* uid, uint8_t uidLength,
                                        uint8_t* sak) {
  // Only 4- or 7-byte UIDs are accepted. select then demands an exact match with the UID
  // anticollision reported.
  if (uid == nullptr || sak == nullptr || (uidLength != 4 && uidLength != 7)) return kBadArgument;
  return Guarded([&] {
    return TheReaders().select(handle, std::vector<uint8_t>(uid, uid + uidLength), *sak);
  });
}

HFRDAPI_EXPORT int32_t hfrd_card_halt(int32_t handle) {
  return Guarded([&] { return TheReaders().halt(handle); });
}

HFRDAPI_EXPORT int32_t hfrd_card_auth_key(int32_t handle, uint8_t keyType, uint8_t block,
                                          const uint8_t* key6) {
  // Only key A is accepted. key.size() bytes are taken from key6.
  if (key6 == nullptr || keyType != vorna::lab::kMifareKeyA || block >= vorna::lab::kCardBlocks)
    return kBadArgument;
  return Guarded([&] {
    MifareKey key{};
    std::copy_n(key6, key.size(), key.begin());
    return TheReaders().authenticate(handle, block, key);
  });
}

HFRDAPI_EXPORT int32_t hfrd_card_auth_slot(int32_t handle, uint8_t keyType, uint8_t block,
                                           uint8_t slot) {
  if (keyType != vorna::lab::kMifareKeyA || block >= vorna::lab::kCardBlocks ||
      slot >= vorna::kKeyStoreRecords)
    return kBadArgument;
  return Guarded([&] {
    // A slot whose key store file cannot be read gives kFailed, and LoadKeyStore logs it.
    const std::optional<vorna::SectorKey> key = SlotKey(slot);
    if (!key) return kFailed;
    return TheReaders().authenticate(handle, block, *key);
  });
}

HFRDAPI_EXPORT int32_t hfrd_card_read(int32_t handle, uint8_t block, uint8_t* data16,
                                      uint8_t* length) {
  if (data16 == nullptr || length == nullptr || block >= vorna::lab::kCardBlocks)
    return kBadArgument;
  return Guarded([&] {
    vorna::lab::LabBlock data{};
    // Each export checks its arguments before the lock is taken in TheReaders. Codes from
    // PcscReaders pass through unchanged.
    const int32_t result = TheReaders().readBlock(handle, block, data);
    if (result != kOk) return result;
    std::copy(data.begin(), data.end(), data16);
    *length = static_cast<uint8_t>(data.size());
    return kOk;
  });
}

HFRDAPI_EXPORT int32_t hfrd_card_write(int32_t handle, uint8_t block, const uint8_t* data16) {
  if (data16 == nullptr || block >= vorna::lab::kCardBlocks) return kBadArgument;
  return Guarded([&] {
    vorna::lab::LabBlock data{};
    // data.size() bytes are taken from data16.
    std::copy_n(data16, data.size(), data.begin());
    return TheReaders().writeBlock(handle, block, data);
  });
}

HFRDAPI_EXPORT int32_t hfrd_card_write_value(int32_t handle, uint8_t block, int32_t value) {
  if (block >= vorna::lab::kCardBlocks) return kBadArgument;
  // Block 0 and sector trailers are refused inside writeValue with kFailed.
  return Guarded([&] { return TheReaders().writeValue(handle, block, value); });
}

HFRDAPI_EXPORT int32_t hfrd_card_read_value(int32_t handle, uint8_t block, int32_t* value) {
  if (value == nullptr || block >= vorna::lab::kCardBlocks) return kBadArgument;
  return Guarded([&] { return TheReaders().readValue(handle, block, *value); });
}

// Each export has the type the client binds it with.
template <hf::Ordinal N, class Function>
constexpr bool HasTableType(Function) {
  // Function is deduced from the function passed, so a mismatch with the ordinal's Fn in any
  // parameter or return type fails the static_assert below and stops the build.
  return std::is_same_v<typename hf::Export<N>::Fn, Function>;
}
static_assert(HasTableType<hf::kDeviceCount>(hfrd_device_count));
static_assert(HasTableType<hf::kOpenDevice>(hfrd_open));
static_assert(HasTableType<hf::kDeviceConnected>(hfrd_connected));
static_assert(HasTableType<hf::kCloseDevice>(hfrd_close));
static_assert(HasTableType<hf::kModel>(hfrd_model));
static_assert(HasTableType<hf::kStatus>(hfrd_status));
static_assert(HasTableType<hf::kBuzzer>(hfrd_buzzer));
static_assert(HasTableType<hf::kRfField>(hfrd_rf_field));
static_assert(HasTableType<hf::kProtocol>(hfrd_protocol));
static_assert(HasTableType<hf::kReadKeyStore>(hfrd_read_key_store));
static_assert(HasTableType<hf::kEncrypt>(hfrd_encrypt));
static_assert(HasTableType<hf::kDecrypt>(hfrd_decrypt));
static_assert(HasTableType<hf::kRequest>(hfrd_card_request));
static_assert(HasTableType<hf::kAnticollision>(hfrd_card_anticollision));
static_assert(HasTableType<hf::kSelect>(hfrd_card_select));
static_assert(HasTableType<hf::kHalt>(hfrd_card_halt));
static_assert(HasTableType<hf::kAuthenticateByKey>(hfrd_card_auth_key));
static_assert(HasTableType<hf::kAuthenticateBySlot>(hfrd_card_auth_slot));
static_assert(HasTableType<hf::kReadBlock>(hfrd_card_read));
static_assert(HasTableType<hf::kWriteBlock>(hfrd_card_write));
static_assert(HasTableType<hf::kWriteValue>(hfrd_card_write_value));
static_assert(HasTableType<hf::kReadValue>(hfrd_card_read_value));
