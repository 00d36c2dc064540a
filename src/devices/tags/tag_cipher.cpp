/*
 * Turns records into encrypted header and name bytes and back, running each piece through the HF
 * library's cipher with the whole tag key. The layout functions supply the plain bytes. The
 * ordinals must be bound by the owner before any call.
 */
#include "devices/tags/tag_cipher.h"

namespace vorna {

namespace hf = hfrdapi;

bool TagCipher::apply(hf::Ordinal ordinal, const uint8_t* in, uint8_t* out, size_t size) const {
  if (size == 0) return true;  // an empty name is never run through the cipher
  const auto length = static_cast<int32_t>(size);
  const auto keyLength = static_cast<int32_t>(key_.size());
  // The output buffer comes first and the input second, and the same key applies to both
  // directions.
  return (ordinal == hf::kEncrypt
              ? ordinals_.call<hf::kEncrypt>(out, in, length, key_.data(), keyLength)
              : ordinals_.call<hf::kDecrypt>(out, in, length, key_.data(), keyLength)) == 0;
}

std::optional<EncodedTag> TagCipher::encode(const TagRecord& record) const {
  // The header's length comes from the same TagDataLength as EncodeTagName, so L matches the name
  // bytes that get written.
  const TagHeader header{TagDataLength(record.name.size()), record.number, record.price};
  const TagHeaderBytes plainHeader = EncodeTagHeader(header);
  const std::vector<uint8_t> plainName = EncodeTagName(record.name);
  EncodedTag encoded;
  // Sized first, because the cipher writes into out and needs room equal to the input.
  encoded.name.resize(plainName.size());
  if (!apply(hf::kEncrypt, plainHeader.data(), encoded.header.data(), plainHeader.size()) ||
      !apply(hf::kEncrypt, plainName.data(), encoded.name.data(), plainName.size()))
    return std::nullopt;
  return encoded;
}

bool TagCipher::decryptHeader(const TagHeaderBytes& stored, TagHeader& header) const {
  TagHeaderBytes plain{};
  if (!apply(hf::kDecrypt, stored.data(), plain.data(), plain.size())) return false;
  header = DecodeTagHeader(plain);
  return true;
}

bool TagCipher::decryptName(const std::vector<uint8_t>& stored, std::u16string& name) const {
  // The plain buffer matches the stored size, which is whole cipher blocks.
  std::vector<uint8_t> plain(stored.size());
  if (!apply(hf::kDecrypt, stored.data(), plain.data(), plain.size())) return false;
  name = DecodeTagName(plain.data(), plain.size());
  return true;
}

}  // namespace vorna
