/*
 * Sets a reader up for one card key: for each of the kKeySlots records it builds the plain record
 * for that slot's sector key, encrypts it with the store key into its 16-byte place (record 9 at
 * offset 144), and copies the sector key into the matching key slot.
 */
#include "lab/devices/cards/provisioning.h"

#include <algorithm>

#include "lab/devices/cards/block_cipher.h"

namespace vorna::lab {

void ProvisionReader(LabReader& reader, const CardKey& key, const std::vector<int>& spoiled) {
  const CipherKey storeKey = CardStoreKey();
  for (size_t r = 0; r < kKeySlots; ++r) {
    const SectorKey sectorKey = SectorKeyFor(key, static_cast<int>(r));
    KeyStoreRecord record = PlainKeyStoreRecord(sectorKey, static_cast<int>(r));
    if (std::find(spoiled.begin(), spoiled.end(), static_cast<int>(r)) != spoiled.end())
      std::fill_n(record.begin() + 6, 4, 0);  // no marker
    EncryptBlocks(storeKey.data(), record.data(), reader.keyStore.data() + r * 16, record.size());
    reader.keySlots[r] = sectorKey;
  }
}

}  // namespace vorna::lab
