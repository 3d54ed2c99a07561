#ifndef UNITNAMES_APP_PLATFORM_UTF16_H_
#define UNITNAMES_APP_PLATFORM_UTF16_H_

#include <string>
#include <string_view>

namespace unitnames {

// Conversions between the program's own form of a path or an argument,
// UTF-8 bytes, and UTF-16, the form that Windows gives and takes.
//
// Windows names are sequences of 16-bit units that need not be valid
// UTF-16: a surrogate without its partner is allowed. Such a unit is kept as
// the three bytes that UTF-8 would give its number (the "WTF-8" form), so
// that every name Windows gives comes back unchanged.

std::string utf8FromUtf16(std::u16string_view text);

// The inverse of utf8FromUtf16. Bytes that are no UTF-8 sequence become
// U+FFFD, one for each byte.
std::u16string utf16FromUtf8(std::string_view text);

}  // namespace unitnames

#endif  // UNITNAMES_APP_PLATFORM_UTF16_H_
