#ifndef UNITNAMES_MAPDATA_DECIMAL_H_
#define UNITNAMES_MAPDATA_DECIMAL_H_

#include <cstdint>
#include <string_view>

namespace unitnames {

// Reads a decimal number the way string numbers are written in map data:
// leading white space (0x20, 0x09..0x0D) is skipped, one optional '+' or '-'
// is taken, then digits up to the first other byte. No digits gives 0; values
// beyond the int32 range saturate at the nearest limit instead of wrapping.
int32_t readDecimal(std::string_view text);

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_DECIMAL_H_
