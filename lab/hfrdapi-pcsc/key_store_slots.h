#pragma once
// The key store and key slots that a PC/SC reader does not have, from the
// desk user's key-store file (devices/cards/card_key_store.h): the store reads
// as the file's bytes, and key slot n holds the sector key of record n, as on
// a reader provisioned from the same store. A file that is missing or refused
// is logged once (until it reads again) and fails the call.
#include <optional>

#include "devices/cards/card_key_store.h"
#include "devices/cards/card_keys.h"

namespace vorna::pcsc {

std::optional<KeyStoreBytes> LoadKeyStore();
std::optional<SectorKey> SlotKey(int slot);

}  // namespace vorna::pcsc
