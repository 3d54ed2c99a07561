#ifndef UNITNAMES_MAPDATA_BASE64_H_
#define UNITNAMES_MAPDATA_BASE64_H_

#include <string>
#include <string_view>

namespace unitnames {

// Appends `bytes` in base64 to `out`: the standard alphabet of RFC 4648
// (A-Z, a-z, 0-9, '+', '/'), padded with '=' to a multiple of four
// characters, with no line breaks.
void appendBase64(std::string_view bytes, std::string* out);

// Appends the bytes that `base64` encodes, as appendBase64 writes them, to
// `out`, and returns true; false, with `out` as it was, for anything else:
// a character outside the alphabet, a length that is no multiple of four,
// padding other than one or two '=' at the end, or padded bits that are not
// zero. So each byte string has exactly one form that is read.
bool decodeBase64(std::string_view base64, std::string* out);

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_BASE64_H_
