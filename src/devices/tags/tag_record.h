#pragma once
// One goods tag as the page writes and reads it.
#include <array>
#include <cstdint>
#include <string>

#include "devices/uid_text.h"

namespace vorna {

// Results of the tag reader, as the page sees them.
enum TagResult : int32_t {
  kTagOk = 0,
  kTagFailed = 1,      // a reader operation failed, or a tag not of ours was in the field
  kTagNoReader = 2,    // none of the readers asked is available
  kTagNothingNew = 3,  // a read found no tag it had not returned yet
  kTagRejected = 4,    // a name too long, a power value not offered
  kTagNoPrimary = 8,   // the power is set on the primary reader only
};

// In the page's order: as the primary reader reports it.
using TagUid = std::array<uint8_t, 8>;

struct TagRecord {
  int32_t number = 0;
  double price = 0;
  TagUid uid{};
  std::u16string name;  // at most 48 units

  std::u16string uidText() const { return UidText(uid.data(), uid.size()); }
};

}  // namespace vorna
