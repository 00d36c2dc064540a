/*
 * Drives MIFARE Classic cards through bound library functions and one HfDevice. Each public
 * operation holds the mutex and reopens the reader if needed. Create, write and read first check
 * the page's card key against one key-store record, then select the card by UID. Issuing a blank
 * card loads all 32 store records into keyTable_ and writes each trailer's key A from it. From
 * then on, every field and filler block is opened through the reader's key slot for its sector.
 * Fields keep their byte length in a value block and their text in encrypted blocks; filler fills
 * other blocks.
 */
#include "devices/cards/card_reader.h"

#include <algorithm>
#include <ctime>
#include <random>

#include "devices/uid_text.h"

namespace vorna {
namespace hf = hfrdapi;
namespace {

constexpr uint8_t kTypeA = 0x41;
constexpr uint8_t kKeyA = 0x60;
// The key A of every sector of a blank card.
constexpr SectorKey kTransportKey = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
// Every key-store record carries it in bytes 6-9.
constexpr uint8_t kMarker[4] = {0x10, 0x20, 0x30, 0x40};
constexpr int kStorePages = 4;
constexpr int kRecordsPerPage = 8;
constexpr int kRecordBytes = 16;
constexpr int kStoreRecords = kStorePages * kRecordsPerPage;
constexpr int kSelectRounds = 5;
// The library writes the whole UID, whatever its length: room for the longest.
constexpr size_t kLongestUid = 10;
// Only 4-byte UIDs are accepted, and select is sent just those four bytes.
constexpr size_t kOurUidBytes = 4;
constexpr int kFirstFillerSector = 8;

uint8_t BlockByte(int block) { return static_cast<uint8_t>(block); }

// Seeded with the current second, so two calls within the same second draw the same numbers.
std::minstd_rand SeededByClock() {
  return std::minstd_rand(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
}

}  // namespace

CardReader& CardReader::instance() {
  // Made at the first call from the process's shared library object; a function-local static is
  // constructed once even when threads call at once.
  static CardReader reader(hf::TheHfrdapiLibrary());
  return reader;
}

CardReader::CardReader(hf::HfrdapiLibrary& library)
    : library_(library),
      device_("750A", kTypeA),
      storeKey_(CardStoreKey()),
      dataKey_(CardDataKey()) {
  // The device is opened only when both groups bound; otherwise the next operation's ensureOpen
  // tries again.
  if (library_.bind(device_.ordinals(), card_)) device_.open();
}

bool CardReader::ensureOpen() {
  return library_.bind(device_.ordinals(), card_) && device_.ensureOpen();
}

std::optional<std::u16string> CardReader::readUid(uint8_t requestCode) {
  const int32_t handle = device_.handle();
  uint32_t cardType = 0;
  uint8_t uid[kLongestUid] = {};
  uint8_t length = 0;
  uint8_t sak = 0;
  if (card_.call<hf::kRequest>(handle, requestCode, &cardType) != 0 ||
      card_.call<hf::kAnticollision>(handle, uint8_t{0}, uid, &length) != 0)
    return std::nullopt;
  // Our cards have 4-byte UIDs; a card with a longer one is no card of ours.
  if (length != kOurUidBytes) return std::nullopt;
  if (card_.call<hf::kSelect>(handle, uid, static_cast<uint8_t>(kOurUidBytes), &sak) != 0)
    return std::nullopt;
  return UidText(uid, kOurUidBytes);
}

bool CardReader::halt() { return card_.call<hf::kHalt>(device_.handle()) == 0; }

// Halting a card that is not the one asked for lets the next card in the
// field answer the idle request.
bool CardReader::selectCard(const std::u16string& uid) {
  // The first request asks all cards, halted ones too, so a card left halted by an earlier create
  // or write is found again. After that only idle cards answer, so halted mismatches stay quiet.
  // At most five UIDs are compared, and a failed read ends the search with false.
  std::optional<std::u16string> found = readUid(kRequestAllCards);
  for (int round = 0; found && round < kSelectRounds; ++round) {
    if (*found == uid) return true;
    if (!halt()) return false;
    found = readUid(kRequestIdleCards);
  }
  return false;
}

bool CardReader::readStore(int page, int offset, int length, uint8_t* out) {
  return card_.call<hf::kReadKeyStore>(device_.handle(), page, offset, length, out) == 0;
}

// Records are encrypted one by one.
bool CardReader::decryptRecords(const uint8_t* in, int length, uint8_t* out) {
  // `length` is taken in whole 16-byte records: a 128-byte page takes eight calls, in place when
  // `in` is `out`.
  for (int at = 0; at < length; at += kRecordBytes) {
    if (device_.ordinals().call<hf::kDecrypt>(out + at, in + at, kRecordBytes, storeKey_.data(),
                                              static_cast<int32_t>(storeKey_.size())) != 0)
      return false;
  }
  return true;
}

int32_t CardReader::checkCardKey(const CardKey& key) {
  std::minstd_rand random = SeededByClock();
  // One record is drawn per call: r = 19 reads page 2 at offset 48 and expects SectorKeyFor(key,
  // 19) in its bytes 0-5.
  const int r = static_cast<int>(random() % kStoreRecords);
  StoreRecord record{};
  if (!readStore(r / kRecordsPerPage, (r % kRecordsPerPage) * kRecordBytes, kRecordBytes,
                 record.data()) ||
      !decryptRecords(record.data(), kRecordBytes, record.data()))
    return kCardFailed;
  // A missing marker is reported apart from a wrong card key, as a store not holding records of
  // this layout.
  if (!std::equal(std::begin(kMarker), std::end(kMarker), record.begin() + 6))
    return kCardKeyStoreInvalid;
  const SectorKey expected = SectorKeyFor(key, r);
  return std::equal(expected.begin(), expected.end(), record.begin()) ? kCardOk : kCardKeyMismatch;
}

int32_t CardReader::verifyKeyStore() {
  // All 32 records are read and decrypted singly; the first failure or missing marker ends the
  // check.
  for (int page = 0; page < kStorePages; ++page) {
    for (int i = 0; i < kRecordsPerPage; ++i) {
      StoreRecord record{};
      if (!readStore(page, i * kRecordBytes, kRecordBytes, record.data()) ||
          !decryptRecords(record.data(), kRecordBytes, record.data()))
        return kCardFailed;
      if (!std::equal(std::begin(kMarker), std::end(kMarker), record.begin() + 6))
        return kCardKeyStoreInvalid;
    }
  }
  return kCardOk;
}

bool CardReader::loadKeyTable() {
  // Cleared first, so a failed load keeps no keys from an earlier one; each record's first six
  // bytes go to the slot of its own index.
  keyTable_ = {};
  for (int page = 0; page < kStorePages; ++page) {
    uint8_t bytes[kRecordsPerPage * kRecordBytes] = {};
    if (!readStore(page, 0, sizeof bytes, bytes) || !decryptRecords(bytes, sizeof bytes, bytes))
      return false;
    for (int i = 0; i < kRecordsPerPage; ++i)
      std::copy_n(bytes + static_cast<size_t>(i) * kRecordBytes, 6,
                  keyTable_[page * kRecordsPerPage + i].begin());
  }
  return true;
}

// Gives every sector of a blank card its key A from the key table, keeping
// the rest of each trailer as it is.
bool CardReader::issueTrailers() {
  const int32_t handle = device_.handle();
  for (int sector = 0; sector < kCardSectors; ++sector) {
    // Trailers are blocks 4s+3 (3 to 63). Authenticating with the transport key fails on a card
    // whose key A was already changed, so only blank cards pass.
    const uint8_t trailer = BlockByte(4 * sector + 3);
    CardBlock bytes{};
    uint8_t length = 0;
    if (card_.call<hf::kAuthenticateByKey>(handle, kKeyA, trailer, kTransportKey.data()) != 0 ||
        card_.call<hf::kReadBlock>(handle, trailer, bytes.data(), &length) != 0 ||
        length != bytes.size())
      return false;
    // The same slot authenticate() later uses for this sector: sector 3 gets slot 6's key.
    const SectorKey& key = keyTable_[slotForSector(sector)];
    std::copy(key.begin(), key.end(), bytes.begin());
    if (card_.call<hf::kWriteBlock>(handle, trailer, bytes.data()) != 0) return false;
  }
  return true;
}

bool CardReader::authenticate(int block) {
  // Block 9 lies in sector 2 and opens with slot 5.
  return card_.call<hf::kAuthenticateBySlot>(device_.handle(), kKeyA, BlockByte(block),
                                             static_cast<uint8_t>(slotForSector(block / 4))) == 0;
}

bool CardReader::writeSecureBlock(int block, const CardBlock& data) {
  CardBlock encrypted{};
  // Encrypts into a copy before authenticating, so a cipher failure writes nothing to the card.
  return device_.ordinals().call<hf::kEncrypt>(encrypted.data(), data.data(),
                                               static_cast<int32_t>(data.size()), dataKey_.data(),
                                               static_cast<int32_t>(dataKey_.size())) == 0 &&
         authenticate(block) &&
         card_.call<hf::kWriteBlock>(device_.handle(), BlockByte(block), encrypted.data()) == 0;
}

bool CardReader::readSecureBlock(int block, CardBlock& data) {
  CardBlock encrypted{};
  uint8_t length = 0;
  // A failed read, or one not of 16 bytes, fails before decryption.
  return authenticate(block) &&
         card_.call<hf::kReadBlock>(device_.handle(), BlockByte(block), encrypted.data(),
                                    &length) == 0 &&
         length == encrypted.size() &&
         device_.ordinals().call<hf::kDecrypt>(
             data.data(), encrypted.data(), static_cast<int32_t>(encrypted.size()), dataKey_.data(),
             static_cast<int32_t>(dataKey_.size())) == 0;
}

bool CardReader::writeField(int sector, const std::u16string& text) {
  const std::vector<CardBlock> blocks = FieldTextBlocks(text);
  if (blocks.empty()) return false;
  const int valueBlock = 4 * sector;
  // The byte length goes to the value block first: "Anna" is 4 units, value 8, then one text block
  // at 4s+1.
  if (!authenticate(valueBlock) ||
      card_.call<hf::kWriteValue>(device_.handle(), BlockByte(valueBlock),
                                  static_cast<int32_t>(2 * text.size())) != 0)
    return false;
  for (size_t i = 0; i < blocks.size(); ++i)
    if (!writeSecureBlock(valueBlock + 1 + static_cast<int>(i), blocks[i])) return false;
  return true;
}

std::optional<std::u16string> CardReader::readField(int sector) {
  const int valueBlock = 4 * sector;
  int32_t length = 0;
  if (!authenticate(valueBlock) ||
      card_.call<hf::kReadValue>(device_.handle(), BlockByte(valueBlock), &length) != 0)
    return std::nullopt;
  // A length no field has (a foreign or damaged card) is a read failure.
  const int count = FieldTextBlockCount(length);
  // 0 means a length outside 0-32. A length up to 16 reads only block 4s+1; 20 reads 4s+1 and
  // 4s+2.
  if (count == 0) return std::nullopt;
  CardBlock blocks[2] = {};
  for (int i = 0; i < count; ++i)
    if (!readSecureBlock(valueBlock + 1 + i, blocks[i])) return std::nullopt;
  return FieldTextFromBlocks(length, blocks);
}

bool CardReader::writeFiller() {
  std::minstd_rand random = SeededByClock();
  auto fill = [&](int block) {
    // Each filler block holds a number from 1 to 10000.
    return writeSecureBlock(block, FillerBlock(static_cast<int>(random() % 10000) + 1));
  };
  if (!fill(2) || !fill(1)) return false;
  // Blocks 0-2 of sectors 8 to 15, 24 blocks, after blocks 1 and 2 of sector 0; trailers are never
  // written here.
  for (int sector = kFirstFillerSector; sector < kCardSectors; ++sector)
    for (int block = 4 * sector; block < 4 * sector + 3; ++block)
      if (!fill(block)) return false;
  return true;
}

bool CardReader::writePresentFields(const CardRecord& record) {
  for (int field = 0; field < kCardFieldCount; ++field)
    if (record.has(field) && !writeField(field + 1, record.fields[field])) return false;
  return true;
}

bool CardReader::fillAbsentFields(const CardRecord& record) {
  for (int field = 0; field < kCardFieldCount; ++field)
    if (!record.has(field) && !writeField(field + 1, u"0")) return false;
  return true;
}

bool CardReader::readAllFields(CardRecord& record) {
  for (int field = 0; field < kCardFieldCount; ++field) {
    std::optional<std::u16string> text = readField(field + 1);
    if (!text) return false;
    record.set(field, std::move(*text));
  }
  return true;
}

int32_t CardReader::hasCard(uint8_t requestCode, std::u16string& uid) {
  std::lock_guard<std::mutex> guard(lock_);
  // Cleared first, so any failure leaves it empty.
  uid.clear();
  if (!ensureOpen()) return kCardNoReader;
  std::optional<std::u16string> found = readUid(requestCode);
  if (!found) return kCardFailed;
  uid = std::move(*found);
  return kCardOk;
}

int32_t CardReader::createCard(const CardRecord& record, const CardKey& key) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!ensureOpen()) return kCardNoReader;
  if (int32_t code = checkCardKey(key); code != kCardOk) return code;
  if (int32_t code = verifyKeyStore(); code != kCardOk) return code;
  if (!loadKeyTable() || !selectCard(record.uid)) return kCardFailed;
  // Trailers come first, since every later write authenticates through key slots that only open
  // the card once key A is set; then absent fields, filler and present fields.
  if (!issueTrailers() || !fillAbsentFields(record) || !writeFiller() ||
      !writePresentFields(record))
    return kCardFailed;
  // The halt's result is not checked: the card is already written.
  halt();
  return kCardOk;
}

int32_t CardReader::writeCard(const CardRecord& record, const CardKey& key) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!ensureOpen()) return kCardNoReader;
  if (int32_t code = checkCardKey(key); code != kCardOk) return code;
  // No trailers are issued here, so the card must already have been issued with the reader's keys.
  if (!selectCard(record.uid) || !writeFiller() || !writePresentFields(record)) return kCardFailed;
  halt();
  return kCardOk;
}

int32_t CardReader::readCard(CardRecord& record, const CardKey& key) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!ensureOpen()) return kCardNoReader;
  if (int32_t code = checkCardKey(key); code != kCardOk) return code;
  // Read into a fresh record, so `record` changes only when all seven fields were read; its uid
  // and earlier flags stay.
  CardRecord read;
  if (!selectCard(record.uid) || !readAllFields(read)) return kCardFailed;
  record.fields = std::move(read.fields);
  record.flags |= read.flags;
  return kCardOk;
}

int32_t CardReader::beep(int32_t pattern) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!ensureOpen()) return kCardNoReader;
  return card_.call<hf::kBuzzer>(device_.handle(), pattern) == 0 ? kCardOk : kCardFailed;
}

}  // namespace vorna
