#include "lab/devices/cards/provisioning.h"

#include <algorithm>

#include "lab/devices/cards/block_cipher.h"

namespace vorna::lab {

void ProvisionReader(LabReader& reader, const CardKey& key, const std::vector<int>& spoiled) {
  const CipherKey storeKey = CardStoreKey();
  for (size_t r = 0; r < kKeySlots; ++r) {
    const SectorKey sectorKey = SectorKeyFor(key, static_cast<int>(r));
    uint8_t record[16] = {};
    std::copy(sectorKey.begin(), sectorKey.end(), record);
    const bool spoil =
        std::find(spoiled.begin(), spoiled.end(), static_cast<int>(r)) != spoiled.end();
    const uint8_t marker[4] = {0x10, 0x20, 0x30, 0x40};
    if (!spoil) std::copy(std::begin(marker), std::end(marker), record + 6);
    for (size_t i = 10; i < 16; ++i) record[i] = static_cast<uint8_t>(r * 37 + i * 11);
    EncryptBlocks(storeKey.data(), record, reader.keyStore.data() + r * 16, sizeof record);
    reader.keySlots[r] = sectorKey;
  }
}

}  // namespace vorna::lab
