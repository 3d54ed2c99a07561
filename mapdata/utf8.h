#ifndef UNITNAMES_MAPDATA_UTF8_H_
#define UNITNAMES_MAPDATA_UTF8_H_

#include <string_view>

namespace unitnames {

// True when `bytes` are well-formed UTF-8 as RFC 3629 defines it: every
// character in its shortest form, none of the surrogates U+D800..U+DFFF,
// nothing above U+10FFFF, and no sequence cut short. Map bytes carry no
// encoding of their own, so this is asked of each string before it is
// written as text that claims to be UTF-8.
bool isValidUtf8(std::string_view bytes);

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_UTF8_H_
