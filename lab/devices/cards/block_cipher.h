#pragma once
// The HF reader's block cipher: XTEA (64-bit blocks, 128-bit key, 32 cycles,
// big-endian words), applied block by block.
#include <cstddef>
#include <cstdint>

namespace vorna::lab {

inline constexpr size_t kCipherBlockBytes = 8;
inline constexpr size_t kCipherKeyBytes = 16;

// `length` is a multiple of 8. `out` is `in` or does not overlap it.
void EncryptBlocks(const uint8_t* key, const uint8_t* in, uint8_t* out, size_t length);
void DecryptBlocks(const uint8_t* key, const uint8_t* in, uint8_t* out, size_t length);

// The cipher as the reader libraries export it (ordinals 51 and 52): 0, or 3
// for a null pointer, a key that is not 16 bytes or a length that is not
// whole blocks, `out` then untouched. `out` may overlap `in`.
int32_t CipherExport(uint8_t* out, const uint8_t* in, int32_t length, const uint8_t* key,
                     int32_t keyLength, bool encrypt);

}  // namespace vorna::lab
