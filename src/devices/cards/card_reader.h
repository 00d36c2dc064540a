#pragma once
// The membership-card reader of this process: MIFARE Classic 1K cards on an
// HF reader of model "750A", driven through the HF reader library. The page's
// card functions call it; every operation returns one of the codes below and
// holds the reader's lock from start to end.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "devices/cards/card_fields.h"
#include "devices/cards/card_keys.h"
#include "devices/hfrdapi/hf_device.h"
#include "devices/hfrdapi/hfrdapi_library.h"

namespace vorna {

enum CardResult : int32_t {
  kCardOk = 0,
  kCardFailed = 1,           // no card, not the card asked for, authentication, read or write
  kCardNoReader = 2,         // none attached, it does not answer, or no library
  kCardKeyStoreInvalid = 3,  // a key-store record lacks the marker
  kCardKeyMismatch = 5,      // the page's card key does not belong to the reader
};

// The fields in card order: field i lives in sector i + 1.
enum CardFieldIndex {
  kCardNumber,
  kCardName,
  kCardPhone,
  kCardConsume,
  kCardPoints,
  kCardDiscount,
  kCardTotal,
  kCardFieldCount
};

struct CardRecord {
  uint32_t flags = 0;  // bit i: field i is present
  std::array<std::u16string, kCardFieldCount> fields;
  std::u16string uid;  // lowercase hex, as the card reports it

  void set(int field, std::u16string text) {
    fields[field] = std::move(text);
    flags |= 1u << field;
  }
  bool has(int field) const { return (flags >> field) & 1u; }
};

// Request codes of hasCard.
inline constexpr uint8_t kRequestIdleCards = 0x26;
inline constexpr uint8_t kRequestAllCards = 0x52;

class CardReader {
 public:
  // The process's reader, made (and opened) by the first call.
  static CardReader& instance();

  // Binds the library and opens the reader; a failure is not reported here,
  // the next operation tries again. The open reader is closed when the object
  // goes (for the process's reader: at exit).
  explicit CardReader(hfrdapi::HfrdapiLibrary& library);
  CardReader(const CardReader&) = delete;
  CardReader& operator=(const CardReader&) = delete;

  // The UID of a card that answers `requestCode`.
  int32_t hasCard(uint8_t requestCode, std::u16string& uid);
  // Issues the blank card `record.uid`: sector keys from the reader's key
  // store, every field written (absent ones as "0"), filler elsewhere.
  int32_t createCard(const CardRecord& record, const CardKey& key);
  // Writes the present fields and renews the filler.
  int32_t writeCard(const CardRecord& record, const CardKey& key);
  // Fills the seven fields of `record` (uid set) on success only.
  int32_t readCard(CardRecord& record, const CardKey& key);
  int32_t beep(int32_t pattern);

 private:
  using CardOrdinals = hfrdapi::OrdinalGroup<
      hfrdapi::kBuzzer, hfrdapi::kReadKeyStore, hfrdapi::kRequest, hfrdapi::kAnticollision,
      hfrdapi::kSelect, hfrdapi::kHalt, hfrdapi::kAuthenticateByKey, hfrdapi::kAuthenticateBySlot,
      hfrdapi::kReadBlock, hfrdapi::kWriteBlock, hfrdapi::kWriteValue, hfrdapi::kReadValue>;
  using StoreRecord = std::array<uint8_t, 16>;

  // Helpers below run with the lock held and never take it.
  bool ensureOpen();
  std::optional<std::u16string> readUid(uint8_t requestCode);
  bool selectCard(const std::u16string& uid);
  bool halt();
  bool readStore(int page, int offset, int length, uint8_t* out);
  bool decryptRecords(const uint8_t* in, int length, uint8_t* out);
  int32_t checkCardKey(const CardKey& key);
  int32_t verifyKeyStore();
  bool loadKeyTable();
  bool issueTrailers();
  bool authenticate(int block);
  bool writeSecureBlock(int block, const CardBlock& data);
  bool readSecureBlock(int block, CardBlock& data);
  bool writeField(int sector, const std::u16string& text);
  std::optional<std::u16string> readField(int sector);
  bool writeFiller();
  bool writePresentFields(const CardRecord& record);
  bool fillAbsentFields(const CardRecord& record);
  bool readAllFields(CardRecord& record);

  std::mutex lock_;
  hfrdapi::HfrdapiLibrary& library_;
  hfrdapi::HfDevice device_;
  CardOrdinals card_;
  std::array<SectorKey, 32> keyTable_{};
  const CipherKey storeKey_;
  const CipherKey dataKey_;
};

}  // namespace vorna
