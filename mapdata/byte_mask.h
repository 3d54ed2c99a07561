#ifndef UNITNAMES_MAPDATA_BYTE_MASK_H_
#define UNITNAMES_MAPDATA_BYTE_MASK_H_

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define UNITNAMES_BYTE_MASK_SSE2 1
#endif

namespace unitnames {

// Text is scanned a block of this many bytes at a time.
inline constexpr size_t kMaskBlockSize = 64;

// A bit for each byte of the block at `block` that equals `byte`: bit i for
// block[i]. Eight bytes at a time, for any processor.
inline uint64_t byteMaskPortable(const char* block, char byte) {
  constexpr uint64_t kLowSevenBits = 0x7F7F7F7F7F7F7F7FULL;
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  // Gathers the high bit of each byte, bit 7 of byte i, into bit i.
  constexpr uint64_t kGather = 0x0102040810204080ULL;
  const uint64_t pattern = kOnes * static_cast<unsigned char>(byte);
  uint64_t mask = 0;
  for (size_t offset = 0; offset < kMaskBlockSize; offset += 8) {
    unsigned char bytes[8];
    std::memcpy(bytes, block + offset, 8);
    uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = word << 8 | bytes[i];  // little-endian on any host
    const uint64_t x = word ^ pattern;
    // The high bit of each byte of x that is zero, with no false matches:
    // adding 0x7F to the low seven bits carries into the high bit unless
    // they are all zero.
    const uint64_t zeros = ~(((x & kLowSevenBits) + kLowSevenBits) | x | kLowSevenBits);
    mask |= ((zeros >> 7) * kGather >> 56) << offset;
  }
  return mask;
}

// The same mask, sixteen bytes at a time where the processor can.
inline uint64_t byteMask(const char* block, char byte) {
#ifdef UNITNAMES_BYTE_MASK_SSE2
  const __m128i pattern = _mm_set1_epi8(byte);
  uint64_t mask = 0;
  for (size_t offset = 0; offset < kMaskBlockSize; offset += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + offset));
    const auto matches = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern)));
    mask |= uint64_t{matches} << offset;
  }
  return mask;
#else
  return byteMaskPortable(block, byte);
#endif
}

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_BYTE_MASK_H_
