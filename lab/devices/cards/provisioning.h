#pragma once
// Setting a reader up for one card key, as the shop's supplier would.
#include <vector>

#include "devices/cards/card_keys.h"
#include "lab/devices/cards/lab_reader.h"

namespace vorna::lab {

// Key-store record r (0-31): sector key SectorKeyFor(key, r), the marker
// 10 20 30 40 and six bytes of ours, encrypted with the store key, at page
// r / 8, offset (r % 8) × 16. Key slot n holds record n's sector key. The
// records listed in `spoiled` carry no marker (a damaged store).
void ProvisionReader(LabReader& reader, const CardKey& key, const std::vector<int>& spoiled);

}  // namespace vorna::lab
