/*
 * Converts between the program's UTF-8 paths and the system's form: on Windows through UTF-16,
 * where each invalid UTF-8 byte becomes U+FFFD, elsewhere by returning the path unchanged.
 */
#include "app/platform/native_path.h"

#ifdef _WIN32
#include "app/platform/utf16.h"
#endif

namespace unitnames {

#ifdef _WIN32

// wchar_t is a UTF-16 unit on Windows.
std::wstring wideFromUtf8(std::string_view text) {
  const std::u16string units = utf16FromUtf8(text);
  return {units.begin(), units.end()};
}

std::string utf8FromWide(std::wstring_view text) {
  return utf8FromUtf16(std::u16string(text.begin(), text.end()));
}

NativePath nativePath(const std::string& path) { return wideFromUtf8(path); }

#else

NativePath nativePath(const std::string& path) { return path; }

#endif

}  // namespace unitnames
