#pragma once
// The HF reader library's operations: ordinal, exported name and function
// type, written down once. The client binds through this table only, and our
// stand-in library checks its exports against it, so a library with the same
// operations can take its place. 0 means success unless an entry says otherwise.
#include <cstdint>

namespace vorna::hfrdapi {

inline constexpr uint16_t kVendorId = 0x0416;
inline constexpr uint16_t kProductId = 0x8020;

enum Ordinal : int {
  kDeviceCount = 4,
  kOpenDevice = 7,
  kDeviceConnected = 8,
  kCloseDevice = 9,
  kModel = 17,
  kStatus = 18,
  kBuzzer = 20,
  kRfField = 21,
  kProtocol = 22,
  kReadKeyStore = 33,
  kEncrypt = 51,
  kDecrypt = 52,
  kRequest = 101,
  kAnticollision = 102,
  kSelect = 103,
  kHalt = 104,
  kAuthenticateByKey = 112,
  kAuthenticateBySlot = 115,
  kReadBlock = 116,
  kWriteBlock = 117,
  kWriteValue = 118,
  kReadValue = 119,
  kTagInventory = 501,
  kTagRelease = 503,
  kTagSelect = 504,
  kTagReadBlocks = 506,
  kTagWriteBlock = 507,
  kTagWriteDsfid = 511,
};

// What the tag inventory answers when no tag is in range.
inline constexpr int32_t kNoTagInRange = 20;
// Tag commands address the tag by its UID, 8 bytes as the inventory gives them.
inline constexpr uint8_t kAddressed = 1;
// The most blocks one tag read takes.
inline constexpr uint8_t kMostTagBlocksPerRead = 15;

template <Ordinal>
struct Export;

// Readers of that vendor and product attached, in `count`.
template <>
struct Export<kDeviceCount> {
  static constexpr const char* kName = "hfrd_device_count";
  using Fn = int32_t (*)(uint16_t vendor, uint16_t product, int32_t* count);
};
// Opens reader number `index` (0-based) and stores its handle.
template <>
struct Export<kOpenDevice> {
  static constexpr const char* kName = "hfrd_open";
  using Fn = int32_t (*)(int32_t* handle, int32_t index, uint16_t vendor, uint16_t product);
};
// Returns 1 while the reader is connected, else 0.
template <>
struct Export<kDeviceConnected> {
  static constexpr const char* kName = "hfrd_connected";
  using Fn = int32_t (*)(int32_t handle);
};
// Closes the reader; the handle becomes -1.
template <>
struct Export<kCloseDevice> {
  static constexpr const char* kName = "hfrd_close";
  using Fn = int32_t (*)(int32_t* handle);
};
// The model text in the first bytes of a 16-byte buffer, its length in `length`.
template <>
struct Export<kModel> {
  static constexpr const char* kName = "hfrd_model";
  using Fn = int32_t (*)(int32_t handle, uint8_t* model16, uint8_t* length);
};
// 0 while the reader answers.
template <>
struct Export<kStatus> {
  static constexpr const char* kName = "hfrd_status";
  using Fn = int32_t (*)(int32_t handle, uint32_t* status);
};
template <>
struct Export<kBuzzer> {
  static constexpr const char* kName = "hfrd_buzzer";
  using Fn = int32_t (*)(int32_t handle, int32_t pattern);
};
// 1 switches the RF field on, 0 off.
template <>
struct Export<kRfField> {
  static constexpr const char* kName = "hfrd_rf_field";
  using Fn = int32_t (*)(int32_t handle, uint8_t on);
};
// 'A' (0x41): ISO 14443 type A cards; '1' (0x31): ISO 15693 tags.
template <>
struct Export<kProtocol> {
  static constexpr const char* kName = "hfrd_protocol";
  using Fn = int32_t (*)(int32_t handle, uint8_t protocol);
};
// Bytes of the reader's own key store: page 0-3 of 128 bytes.
template <>
struct Export<kReadKeyStore> {
  static constexpr const char* kName = "hfrd_read_key_store";
  using Fn = int32_t (*)(int32_t handle, int32_t page, int32_t offset, int32_t length,
                         uint8_t* out);
};
// Block cipher, 8-byte blocks, 16-byte key; `out` may be `in`.
template <>
struct Export<kEncrypt> {
  static constexpr const char* kName = "hfrd_encrypt";
  using Fn = int32_t (*)(uint8_t* out, const uint8_t* in, int32_t length, const uint8_t* key,
                         int32_t keyLength);
};
template <>
struct Export<kDecrypt> {
  static constexpr const char* kName = "hfrd_decrypt";
  using Fn = int32_t (*)(uint8_t* out, const uint8_t* in, int32_t length, const uint8_t* key,
                         int32_t keyLength);
};
// 0x26 asks idle cards, 0x52 all of them (halted ones too).
template <>
struct Export<kRequest> {
  static constexpr const char* kName = "hfrd_card_request";
  using Fn = int32_t (*)(int32_t handle, uint8_t code, uint32_t* cardType);
};
// The answering card's UID: up to 10 bytes (the longest ISO 14443 UID).
template <>
struct Export<kAnticollision> {
  static constexpr const char* kName = "hfrd_card_anticollision";
  using Fn = int32_t (*)(int32_t handle, uint8_t level, uint8_t* uid, uint8_t* uidLength);
};
template <>
struct Export<kSelect> {
  static constexpr const char* kName = "hfrd_card_select";
  using Fn = int32_t (*)(int32_t handle, const uint8_t* uid, uint8_t uidLength, uint8_t* sak);
};
template <>
struct Export<kHalt> {
  static constexpr const char* kName = "hfrd_card_halt";
  using Fn = int32_t (*)(int32_t handle);
};
// Opens the block's sector with a six-byte key (key type 0x60: key A).
template <>
struct Export<kAuthenticateByKey> {
  static constexpr const char* kName = "hfrd_card_auth_key";
  using Fn = int32_t (*)(int32_t handle, uint8_t keyType, uint8_t block, const uint8_t* key6);
};
// The same with one of the reader's numbered key slots.
template <>
struct Export<kAuthenticateBySlot> {
  static constexpr const char* kName = "hfrd_card_auth_slot";
  using Fn = int32_t (*)(int32_t handle, uint8_t keyType, uint8_t block, uint8_t slot);
};
template <>
struct Export<kReadBlock> {
  static constexpr const char* kName = "hfrd_card_read";
  using Fn = int32_t (*)(int32_t handle, uint8_t block, uint8_t* data16, uint8_t* length);
};
template <>
struct Export<kWriteBlock> {
  static constexpr const char* kName = "hfrd_card_write";
  using Fn = int32_t (*)(int32_t handle, uint8_t block, const uint8_t* data16);
};
template <>
struct Export<kWriteValue> {
  static constexpr const char* kName = "hfrd_card_write_value";
  using Fn = int32_t (*)(int32_t handle, uint8_t block, int32_t value);
};
template <>
struct Export<kReadValue> {
  static constexpr const char* kName = "hfrd_card_read_value";
  using Fn = int32_t (*)(int32_t handle, uint8_t block, int32_t* value);
};

// ISO 15693 tags (protocol '1'): the tag placed first in the field. `answer9`:
// byte 0 its DSFID, bytes 1-8 its UID; kNoTagInRange when no tag answers.
template <>
struct Export<kTagInventory> {
  static constexpr const char* kName = "hfrd_tag_inventory";
  using Fn = int32_t (*)(int32_t handle, uint8_t* answer9, uint8_t* length);
};
template <>
struct Export<kTagRelease> {
  static constexpr const char* kName = "hfrd_tag_release";
  using Fn = int32_t (*)(int32_t handle, const uint8_t* uid8);
};
template <>
struct Export<kTagSelect> {
  static constexpr const char* kName = "hfrd_tag_select";
  using Fn = int32_t (*)(int32_t handle, const uint8_t* uid8);
};
// Blocks of 4 bytes from `first`, at most kMostTagBlocksPerRead; the bytes
// read in `length`.
template <>
struct Export<kTagReadBlocks> {
  static constexpr const char* kName = "hfrd_tag_read";
  using Fn = int32_t (*)(int32_t handle, uint8_t mode, const uint8_t* uid8, uint8_t first,
                         uint8_t count, uint8_t* out, uint8_t* length);
};
template <>
struct Export<kTagWriteBlock> {
  static constexpr const char* kName = "hfrd_tag_write";
  using Fn = int32_t (*)(int32_t handle, uint8_t mode, const uint8_t* uid8, uint8_t block,
                         const uint8_t* data4);
};
template <>
struct Export<kTagWriteDsfid> {
  static constexpr const char* kName = "hfrd_tag_write_dsfid";
  using Fn = int32_t (*)(int32_t handle, uint8_t mode, const uint8_t* uid8, uint8_t dsfid);
};

}  // namespace vorna::hfrdapi
