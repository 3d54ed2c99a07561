#ifndef UNITNAMES_APP_PLATFORM_NATIVE_PATH_H_
#define UNITNAMES_APP_PLATFORM_NATIVE_PATH_H_

#include <string>
#include <string_view>

namespace unitnames {

// The program keeps paths as UTF-8 bytes, as the user gave them, and names
// them so in its messages. The system's calls take them in their own form:
// on Windows UTF-16 (wchar_t, for the calls ending in W and StormLib built
// with UNICODE), elsewhere the bytes unchanged.
#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

NativePath nativePath(const std::string& path);

#ifdef _WIN32
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);
#endif

}  // namespace unitnames

#endif  // UNITNAMES_APP_PLATFORM_NATIVE_PATH_H_
