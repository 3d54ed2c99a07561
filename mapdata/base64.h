#ifndef UNITNAMES_MAPDATA_BASE64_H_
#define UNITNAMES_MAPDATA_BASE64_H_

#include <string>
#include <string_view>

namespace unitnames {

// Appends `bytes` in base64 to `out`: the standard alphabet of RFC 4648
// (A-Z, a-z, 0-9, '+', '/'), padded with '=' to a multiple of four
// characters, with no line breaks.
void appendBase64(std::string_view bytes, std::string* out);

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_BASE64_H_
