// libhfrdapi.so: the HF reader library over the device lab's simulated readers
// and cards (the tag commands of its 750D are in tag_commands.cpp). Every
// operation takes the lab lock for its whole read-change-write, so several
// threads and processes (the client, vorna-lab) can act at once, and answers
// with a code, never an exception.
#include <algorithm>
#include <cstring>
#include <optional>
#include <variant>
#include <vector>

#include "devices/hfrdapi/hfrdapi_ordinals.h"
#include "lab/devices/cards/block_cipher.h"
#include "lab/devices/cards/lab_card.h"
#include "lab/devices/cards/lab_reader.h"
#include "lab/devices/cards/reader_field.h"
#include "lab/devices/tags/tag_field.h"
#include "lab/hfrdapi/hf_lab.h"
#include "platform/device_lab.h"

// C linkage and default visibility keep each entry point's plain name exported, even when the rest
// of the library's symbols are hidden.
#define HFRDAPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace vorna::lab {
namespace {

namespace hf = hfrdapi;

// A card command: only a card reader has cards in its field.
template <class Command>
int32_t WithReader(int32_t handle, Command command) {
  // A 750D tag reader behind the handle yields kFailed rather than kNoDevice: the handle is valid,
  // but the reader has no card field.
  return WithHfReader(handle, [&](HfReader& any) {
    LabReader* reader = std::get_if<LabReader>(&any);
    return reader != nullptr ? command(*reader) : kFailed;
  });
}

// The same for a command to the selected card, which may change its blocks.
template <class Command>
int32_t WithSelectedCard(int32_t handle, Command command) {
  return WithReader(handle, [&](LabReader& reader) {
    // Only a card that an earlier select left selected on this reader can be used; otherwise the
    // command fails before any card is loaded.
    const FieldCard* selected = SelectedCard(reader);
    if (selected == nullptr) return kFailed;
    // The card's blocks are kept apart from the reader and found by UID, so they are loaded and
    // saved on their own.
    std::optional<LabCard> card = LoadLabCard(selected->uid);
    if (!card) return kFailed;
    const LabCard before = *card;
    // A command that returns false saves no card blocks. Reader-side changes it made, such as its
    // authentication state, are still kept by WithHfReader, which compares the reader's formatted
    // form.
    if (!command(reader, *card)) return kFailed;
    // The card is written back only when its blocks differ from the copy taken before the command.
    if (card->blocks != before.blocks && !SaveLabCard(*card, LabWrite::kWorkingState))
      return kFailed;
    return kOk;
  });
}

}  // namespace
}  // namespace vorna::lab

using namespace vorna::lab;
using vorna::DeviceLabLock;

HFRDAPI_EXPORT int32_t hfrd_device_count(uint16_t vendor, uint16_t product, int32_t* count) {
  // A missing out-pointer is the only case that leaves `count` untouched. For a foreign vendor or
  // product id, the count is 0 and the call still answers kOk.
  if (count == nullptr) return kBadArgument;
  return Guarded(kFailed, [&] {
    *count = 0;
    if (vendor != hf::kVendorId || product != hf::kProductId) return kOk;
    DeviceLabLock lock;
    if (!lock.Held()) return kFailed;
    *count = static_cast<int32_t>(LoadHfReaders().size());
    return kOk;
  });
}

// Readers are numbered in the order they were attached.
HFRDAPI_EXPORT int32_t hfrd_open(int32_t* handle, int32_t index, uint16_t vendor,
                                 uint16_t product) {
  if (handle == nullptr) return kBadArgument;
  return Guarded(kFailed, [&] {
    // Unlike hfrd_device_count, this call answers kNoDevice for foreign ids, and also for a
    // negative index or a lock that cannot be taken.
    if (vendor != hf::kVendorId || product != hf::kProductId || index < 0) return kNoDevice;
    DeviceLabLock lock;
    if (!lock.Held()) return kNoDevice;
    const std::vector<HfReader> readers = LoadHfReaders();
    if (static_cast<size_t>(index) >= readers.size()) return kNoDevice;
    // The handle stores the reader's attach number, not its index. A reader attached later cannot
    // shift the handle onto another device, and a detached one makes later calls answer kNoDevice.
    const int32_t opened = OpenHandle(AttachNumber(readers[static_cast<size_t>(index)]));
    if (opened < 0) return kFailed;
    *handle = opened;
    return kOk;
  });
}

HFRDAPI_EXPORT int32_t hfrd_connected(int32_t handle) {
  // The lambda's 1 passes through only when the handle's reader was found. A stale handle, or a
  // reader that is gone, gives kNoDevice, which maps to 0.
  return WithHfReader(handle, [](HfReader&) { return int32_t{1}; }) == 1 ? 1 : 0;
}

HFRDAPI_EXPORT int32_t hfrd_close(int32_t* handle) {
  if (handle == nullptr) return kBadArgument;
  // Closing needs neither the lab lock nor the reader. The caller's handle is set to -1 whether or
  // not it was open, and an unknown handle answers kNoDevice.
  const bool wasOpen = CloseHandle(*handle);
  *handle = -1;
  return wasOpen ? kOk : kNoDevice;
}

HFRDAPI_EXPORT int32_t hfrd_model(int32_t handle, uint8_t* model16, uint8_t* length) {
  if (model16 == nullptr || length == nullptr) return kBadArgument;
  return WithHfReader(handle, [&](HfReader& reader) {
    const LabReader* cards = std::get_if<LabReader>(&reader);
    // A tag reader has no model field and reports "750D".
    const std::string model = cards != nullptr ? cards->model : "750D";
    const size_t size = std::min<size_t>(model.size(), 16);
    // The 16-byte buffer is zeroed first, so a shorter model is zero-padded. A longer one is cut
    // to 16 bytes, and `length` gives the bytes copied.
    std::fill_n(model16, 16, 0);
    std::copy_n(model.data(), size, model16);
    *length = static_cast<uint8_t>(size);
    return kOk;
  });
}

HFRDAPI_EXPORT int32_t hfrd_status(int32_t handle, uint32_t* status) {
  if (status == nullptr) return kBadArgument;
  return WithHfReader(handle, [&](HfReader&) {
    *status = 1;
    return kOk;
  });
}

HFRDAPI_EXPORT int32_t hfrd_buzzer(int32_t handle, int32_t pattern) {
  if (pattern < 0 || pattern > 255) return kBadArgument;
  return WithReader(handle, [&](LabReader& reader) {
    // The beep is only recorded on the reader. Since that changes its formatted state,
    // WithHfReader saves it. A tag reader answers kFailed.
    reader.beeps.push_back(pattern);
    return kOk;
  });
}

HFRDAPI_EXPORT int32_t hfrd_rf_field(int32_t handle, uint8_t on) {
  if (on > 1) return kBadArgument;
  return WithHfReader(handle, [&](HfReader& any) {
    std::visit(
        [&](auto& reader) {
          // Only a real change power-cycles the reader. Setting the field to the state it already
          // has leaves any woken or selected cards as they are.
          if (reader.fieldOn != (on == 1)) {
            reader.fieldOn = on == 1;
            PowerCycle(reader);
          }
        },
        any);
    return kOk;
  });
}

HFRDAPI_EXPORT int32_t hfrd_protocol(int32_t handle, uint8_t protocol) {
  if (protocol != kProtocolTypeA && protocol != kProtocolIso15693) return kBadArgument;
  return WithHfReader(handle, [&](HfReader& any) {
    std::visit(
        [&](auto& reader) {
          // As with the field, the reader is power-cycled only when the protocol actually changes.
          // This works for both reader kinds through the same visitor.
          if (reader.protocol != protocol) {
            reader.protocol = protocol;
            PowerCycle(reader);
          }
        },
        any);
    return kOk;
  });
}

HFRDAPI_EXPORT int32_t hfrd_read_key_store(int32_t handle, int32_t page, int32_t offset,
                                           int32_t length, uint8_t* out) {
  constexpr int32_t kPageBytes = 128;
  // The key store is 4 pages of 128 bytes. Writing the bound as `offset > kPageBytes - length`
  // keeps offset + length from overflowing. For example, offset 120 with length 8 ends exactly at
  // the page end and is accepted, while length 9 is rejected.
  if (out == nullptr || page < 0 || page >= 4 || offset < 0 || length <= 0 ||
      offset > kPageBytes - length)
    return kBadArgument;
  return WithReader(handle, [&](LabReader& reader) {
    // Page 1, offset 120 reads from byte 248 of the whole store.
    const size_t at = static_cast<size_t>(page) * kPageBytes + static_cast<size_t>(offset);
    std::copy_n(reader.keyStore.data() + at, static_cast<size_t>(length), out);
    return kOk;
  });
}

HFRDAPI_EXPORT int32_t hfrd_encrypt(uint8_t* out, const uint8_t* in, int32_t length,
                                    const uint8_t* key, int32_t keyLength) {
  // Encryption and decryption touch no reader and take no lock or handle.
  return CipherExport(out, in, length, key, keyLength, true);
}

HFRDAPI_EXPORT int32_t hfrd_decrypt(uint8_t* out, const uint8_t* in, int32_t length,
                                    const uint8_t* key, int32_t keyLength) {
  return CipherExport(out, in, length, key, keyLength, false);
}

HFRDAPI_EXPORT int32_t hfrd_card_request(int32_t handle, uint8_t code, uint32_t* cardType) {
  // Only the request-idle and request-all codes are accepted. Any other code is rejected before
  // the lab is touched.
  if (cardType == nullptr || (code != kRequestIdle && code != kRequestAll)) return kBadArgument;
  return WithReader(handle, [&](LabReader& reader) {
    return RequestCards(reader, code, *cardType) ? kOk : kFailed;
  });
}

// Writes the whole UID, as a reader does: up to 10 bytes.
HFRDAPI_EXPORT int32_t hfrd_card_anticollision(int32_t handle, uint8_t level, uint8_t* uid,
                                               uint8_t* uidLength) {
  // Only level 0 is accepted, because the whole UID comes back in one call. The caller's buffer
  // receives as many bytes as the found UID has.
  if (uid == nullptr || uidLength == nullptr || level != 0) return kBadArgument;
  return WithReader(handle, [&](LabReader& reader) {
    std::optional<std::vector<uint8_t>> found = Anticollision(reader);
    if (!found) return kFailed;
    std::memcpy(uid, found->data(), found->size());
    *uidLength = static_cast<uint8_t>(found->size());
    return kOk;
  });
}

HFRDAPI_EXPORT int32_t hfrd_card_select(int32_t handle, const uint8_t* uid, uint8_t uidLength,
                                        uint8_t* sak) {
  // Only 4- and 7-byte UIDs can be selected.
  if (uid == nullptr || sak == nullptr || (uidLength != 4 && uidLength != 7)) return kBadArgument;
  return WithReader(handle, [&](LabReader& reader) {
    return SelectCard(reader, std::vector<uint8_t>(uid, uid + uidLength), *sak) ? kOk : kFailed;
  });
}

HFRDAPI_EXPORT int32_t hfrd_card_halt(int32_t handle) {
  return WithReader(handle, [](LabReader& reader) { return HaltCard(reader) ? kOk : kFailed; });
}

HFRDAPI_EXPORT int32_t hfrd_card_auth_key(int32_t handle, uint8_t keyType, uint8_t block,
                                          const uint8_t* key6) {
  // Only key type A is accepted. The block must lie within the card's block count.
  if (key6 == nullptr || keyType != kKeyTypeA || block >= kCardBlocks) return kBadArgument;
  return WithSelectedCard(handle, [&](LabReader& reader, LabCard& card) {
    return Authenticate(reader, card, block, key6);
  });
}

HFRDAPI_EXPORT int32_t hfrd_card_auth_slot(int32_t handle, uint8_t keyType, uint8_t block,
                                           uint8_t slot) {
  if (keyType != kKeyTypeA || block >= kCardBlocks || slot >= kKeySlots) return kBadArgument;
  return WithSelectedCard(handle, [&](LabReader& reader, LabCard& card) {
    // The slot's key is copied out of the reader before authenticating with it. That slot index
    // was already checked against kKeySlots.
    const auto key = reader.keySlots[slot];
    return Authenticate(reader, card, block, key.data());
  });
}

HFRDAPI_EXPORT int32_t hfrd_card_read(int32_t handle, uint8_t block, uint8_t* data16,
                                      uint8_t* length) {
  if (data16 == nullptr || length == nullptr || block >= kCardBlocks) return kBadArgument;
  return WithSelectedCard(handle, [&](LabReader& reader, LabCard& card) {
    // Returning false from here makes WithSelectedCard answer kFailed and leaves the caller's
    // buffers unwritten.
    LabBlock data{};
    if (!ReadCardBlock(reader, card, block, data)) return false;
    std::memcpy(data16, data.data(), data.size());
    *length = static_cast<uint8_t>(data.size());
    return true;
  });
}

HFRDAPI_EXPORT int32_t hfrd_card_write(int32_t handle, uint8_t block, const uint8_t* data16) {
  if (data16 == nullptr || block >= kCardBlocks) return kBadArgument;
  return WithSelectedCard(handle, [&](LabReader& reader, LabCard& card) {
    LabBlock data{};
    // Exactly one block's worth of bytes is taken from the caller's buffer.
    std::memcpy(data.data(), data16, data.size());
    return WriteCardBlock(reader, card, block, data);
  });
}

HFRDAPI_EXPORT int32_t hfrd_card_write_value(int32_t handle, uint8_t block, int32_t value) {
  if (block >= kCardBlocks) return kBadArgument;
  return WithSelectedCard(handle, [&](LabReader& reader, LabCard& card) {
    // As with the other card commands, any block change this makes is saved only if it succeeds.
    return WriteCardValue(reader, card, block, value);
  });
}

HFRDAPI_EXPORT int32_t hfrd_card_read_value(int32_t handle, uint8_t block, int32_t* value) {
  if (value == nullptr || block >= kCardBlocks) return kBadArgument;
  return WithSelectedCard(handle, [&](LabReader& reader, LabCard& card) {
    return ReadCardValue(reader, card, block, *value);
  });
}

// Each export is checked at compile time against the signature its ordinal has in the library's
// table, so a changed parameter list fails the build.
static_assert(HasTableType<hf::Export<hf::kDeviceCount>>(hfrd_device_count));
static_assert(HasTableType<hf::Export<hf::kOpenDevice>>(hfrd_open));
static_assert(HasTableType<hf::Export<hf::kDeviceConnected>>(hfrd_connected));
static_assert(HasTableType<hf::Export<hf::kCloseDevice>>(hfrd_close));
static_assert(HasTableType<hf::Export<hf::kModel>>(hfrd_model));
static_assert(HasTableType<hf::Export<hf::kStatus>>(hfrd_status));
static_assert(HasTableType<hf::Export<hf::kBuzzer>>(hfrd_buzzer));
static_assert(HasTableType<hf::Export<hf::kRfField>>(hfrd_rf_field));
static_assert(HasTableType<hf::Export<hf::kProtocol>>(hfrd_protocol));
static_assert(HasTableType<hf::Export<hf::kReadKeyStore>>(hfrd_read_key_store));
static_assert(HasTableType<hf::Export<hf::kEncrypt>>(hfrd_encrypt));
static_assert(HasTableType<hf::Export<hf::kDecrypt>>(hfrd_decrypt));
static_assert(HasTableType<hf::Export<hf::kRequest>>(hfrd_card_request));
static_assert(HasTableType<hf::Export<hf::kAnticollision>>(hfrd_card_anticollision));
static_assert(HasTableType<hf::Export<hf::kSelect>>(hfrd_card_select));
static_assert(HasTableType<hf::Export<hf::kHalt>>(hfrd_card_halt));
static_assert(HasTableType<hf::Export<hf::kAuthenticateByKey>>(hfrd_card_auth_key));
static_assert(HasTableType<hf::Export<hf::kAuthenticateBySlot>>(hfrd_card_auth_slot));
static_assert(HasTableType<hf::Export<hf::kReadBlock>>(hfrd_card_read));
static_assert(HasTableType<hf::Export<hf::kWriteBlock>>(hfrd_card_write));
static_assert(HasTableType<hf::Export<hf::kWriteValue>>(hfrd_card_write_value));
static_assert(HasTableType<hf::Export<hf::kReadValue>>(hfrd_card_read_value));
