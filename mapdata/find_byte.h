#ifndef UNITNAMES_MAPDATA_FIND_BYTE_H_
#define UNITNAMES_MAPDATA_FIND_BYTE_H_

#include <bit>
#include <cstdint>
#include <cstring>

namespace unitnames {

// The first `byte` in [begin, end), or nullptr. Map text comes in short
// pieces (lines of a dozen bytes, values of a few dozen), where a library
// search costs more to set up than to run; so the first bytes are tested
// eight at a time here, and only a long piece goes to memchr.
inline const char* findByte(const char* begin, const char* end, char byte) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  constexpr int kWordsBeforeMemchr = 8;
  const uint64_t pattern = kOnes * static_cast<unsigned char>(byte);
  const char* next = begin;
  if constexpr (std::endian::native == std::endian::little) {
    for (int i = 0; i < kWordsBeforeMemchr && end - next >= 8; ++i, next += 8) {
      uint64_t word;
      std::memcpy(&word, next, 8);
      const uint64_t x = word ^ pattern;
      // A high bit set for each byte of x that is zero, and maybe for bytes
      // after one that is: the lowest set bit marks the first match exactly.
      const uint64_t matches = (x - kOnes) & ~x & kHighBits;
      if (matches != 0) return next + std::countr_zero(matches) / 8;
    }
  }
  if (next == end) return nullptr;
  return static_cast<const char*>(std::memchr(next, byte, static_cast<size_t>(end - next)));
}

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_FIND_BYTE_H_
