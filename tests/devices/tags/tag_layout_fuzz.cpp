// Fuzz entry for decoding a tag's header and name as the reader hands them
// over after decryption: the header's 16 bytes, then the name's bytes. Whatever
// a foreign or damaged tag holds, the decoder reads only the bytes the length
// allows and gives at most 48 units, which encode back to themselves.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "devices/tags/tag_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorna;
  TagHeaderBytes header{};
  std::copy_n(data, std::min(size, header.size()), header.begin());
  const TagHeader decoded = DecodeTagHeader(header);
  if (EncodeTagHeader(decoded) != header) abort();
  const std::optional<uint32_t> length = TagDataToRead(decoded);
  if (!length) return 0;
  if (*length > kMaxTagDataBytes || *length % 8 != 0) abort();
  // Exactly the bytes the length asks for, as the reader reads them.
  std::vector<uint8_t> name(*length);
  const size_t given = size > header.size() ? size - header.size() : 0;
  std::copy_n(data + std::min(size, header.size()), std::min<size_t>(given, name.size()),
              name.begin());
  const std::u16string text = DecodeTagName(name.data(), name.size());
  if (text.size() > kMaxTagNameUnits || text.find(u'\0') != std::u16string::npos) abort();
  const std::vector<uint8_t> again = EncodeTagName(text);
  if (again.size() > *length || DecodeTagName(again.data(), again.size()) != text) abort();
  return 0;
}
