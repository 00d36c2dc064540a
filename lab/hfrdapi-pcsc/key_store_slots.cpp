/*
 * Reads the desk user's card key store afresh on every call. A slot's sector key comes from
 * decrypting its record with the store key. A read failure is logged through a Notice only when
 * its problem text differs from the last one logged, and a good read clears it.
 */
#include "key_store_slots.h"

#include <algorithm>
#include <mutex>

#include "config/paths.h"
#include "lab/devices/cards/block_cipher.h"
#include "library_log.h"

namespace vorna::pcsc {

std::optional<KeyStoreBytes> LoadKeyStore() {
  static std::mutex lock;
  static Notice notice;
  std::string problem;
  // The file is read outside the lock; only the shared Notice is updated under it.
  std::optional<KeyStoreBytes> bytes = ReadCardKeyStore(CardKeyStorePath(), problem);
  std::lock_guard<std::mutex> guard(lock);
  if (bytes)
    notice.clear();
  else
    notice.report(problem);
  return bytes;
}

std::optional<SectorKey> SlotKey(int slot) {
  if (slot < 0 || slot >= kKeyStoreRecords) return std::nullopt;
  const std::optional<KeyStoreBytes> store = LoadKeyStore();
  if (!store) return std::nullopt;
  KeyStoreRecord record{};
  const CipherKey storeKey = CardStoreKey();
  // Slot n's record starts at n * record.size(). The first key.size() bytes of the decrypted
  // record form the sector key.
  lab::DecryptBlocks(storeKey.data(), store->data() + static_cast<size_t>(slot) * record.size(),
                     record.data(), record.size());
  SectorKey key{};
  std::copy_n(record.begin(), key.size(), key.begin());
  return key;
}

}  // namespace vorna::pcsc
