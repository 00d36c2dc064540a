#pragma once
// The tag key and the HF reader library's cipher that applies it: tags are
// encrypted the same way whichever reader writes them.
#include <optional>
#include <string>
#include <vector>

#include "devices/cards/card_keys.h"
#include "devices/hfrdapi/hfrdapi_library.h"
#include "devices/tags/tag_layout.h"
#include "devices/tags/tag_record.h"

namespace vorna {

// A record as it goes onto a tag.
struct EncodedTag {
  TagHeaderBytes header{};    // blocks 0-3
  std::vector<uint8_t> name;  // blocks from 4 on; empty for an empty name
};

class TagCipher {
 public:
  TagCipher() : key_(TagKey()) {}

  // Bound by the owner from the library, with its other groups.
  hfrdapi::CipherOrdinals& ordinals() { return ordinals_; }

  // Nullopt when the cipher fails.
  std::optional<EncodedTag> encode(const TagRecord& record) const;
  bool decryptHeader(const TagHeaderBytes& stored, TagHeader& header) const;
  // `stored` holds whole cipher blocks.
  bool decryptName(const std::vector<uint8_t>& stored, std::u16string& name) const;

 private:
  bool apply(hfrdapi::Ordinal ordinal, const uint8_t* in, uint8_t* out, size_t size) const;

  const CipherKey key_;
  hfrdapi::CipherOrdinals ordinals_;
};

}  // namespace vorna
