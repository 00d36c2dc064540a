/*
 * Implements the block cipher named in the header. Word and PutWord convert between bytes and
 * big-endian words, Key unpacks the 16 key bytes once per call, and EncryptBlock and DecryptBlock
 * run the cycles on one 8-byte block. The Blocks functions walk whole blocks only. CipherExport
 * checks its arguments, copies overlapping input, then picks a direction.
 */
#include "lab/devices/cards/block_cipher.h"

#include <vector>

namespace vorna::lab {
namespace {

constexpr uint32_t kDelta = 0x9e3779b9;
constexpr int kCycles = 32;

uint32_t Word(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

void PutWord(uint32_t word, uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (24 - 8 * i));
}

struct Key {
  explicit Key(const uint8_t* bytes) {
    for (size_t i = 0; i < 4; ++i) words[i] = Word(bytes + 4 * i);
  }
  uint32_t words[4];
};

void EncryptBlock(const Key& key, const uint8_t* in, uint8_t* out) {
  uint32_t v0 = Word(in), v1 = Word(in + 4), sum = 0;
  for (int i = 0; i < kCycles; ++i) {
    v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key.words[sum & 3]);
    sum += kDelta;
    v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key.words[(sum >> 11) & 3]);
  }
  PutWord(v0, out);
  PutWord(v1, out + 4);
}

void DecryptBlock(const Key& key, const uint8_t* in, uint8_t* out) {
  // The product wraps modulo 2^32 to the sum that encryption ends with, so decryption runs the
  // cycles in reverse from there.
  uint32_t v0 = Word(in), v1 = Word(in + 4), sum = kDelta * kCycles;
  for (int i = 0; i < kCycles; ++i) {
    v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key.words[(sum >> 11) & 3]);
    sum -= kDelta;
    v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key.words[sum & 3]);
  }
  PutWord(v0, out);
  PutWord(v1, out + 4);
}

}  // namespace

void EncryptBlocks(const uint8_t* key, const uint8_t* in, uint8_t* out, size_t length) {
  const Key expanded(key);
  // Only whole blocks are processed. With length 20, blocks start at bytes 0 and 8, and the last 4
  // bytes are left as they are.
  for (size_t at = 0; at + kCipherBlockBytes <= length; at += kCipherBlockBytes)
    EncryptBlock(expanded, in + at, out + at);
}

void DecryptBlocks(const uint8_t* key, const uint8_t* in, uint8_t* out, size_t length) {
  const Key expanded(key);
  for (size_t at = 0; at + kCipherBlockBytes <= length; at += kCipherBlockBytes)
    DecryptBlock(expanded, in + at, out + at);
}

int32_t CipherExport(uint8_t* out, const uint8_t* in, int32_t length, const uint8_t* key,
                     int32_t keyLength, bool encrypt) {
  constexpr int32_t kOk = 0, kFailed = 1, kBadArgument = 3;
  if (out == nullptr || in == nullptr || key == nullptr) return kBadArgument;
  if (keyLength != static_cast<int32_t>(kCipherKeyBytes) || length < 0 ||
      length % static_cast<int32_t>(kCipherBlockBytes) != 0)
    return kBadArgument;
  const size_t size = static_cast<size_t>(length);
  std::vector<uint8_t> copy;
  // Partly overlapping buffers are worked from a copy; the same buffer in place.
  if (out != in && out < in + size && in < out + size) {
    try {
      copy.assign(in, in + size);
    } catch (...) {
      // If allocation fails the call returns 1 with out untouched.
      return kFailed;
    }
    in = copy.data();
  }
  (encrypt ? EncryptBlocks : DecryptBlocks)(key, in, out, size);
  return kOk;
}

}  // namespace vorna::lab
