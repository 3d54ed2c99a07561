#ifndef UNITNAMES_MAPDATA_LITTLE_ENDIAN_H_
#define UNITNAMES_MAPDATA_LITTLE_ENDIAN_H_

#include <cstdint>

namespace unitnames {

// Map data stores its integers as 32-bit little-endian words, whatever the
// host's byte order.
inline uint32_t decodeFixed32(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

inline void encodeFixed32(char* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_LITTLE_ENDIAN_H_
