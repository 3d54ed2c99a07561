#ifndef UNITNAMES_APP_PLATFORM_SYSTEM_ERROR_H_
#define UNITNAMES_APP_PLATFORM_SYSTEM_ERROR_H_

#include <string>

namespace unitnames {

// The words that a message gives for a failed system call: one set of words
// of this program's own, the same on every system and in every locale, such
// as "no such file" or "permission denied" (docs/user-guide.md has the table). A
// code that the table lacks gives the system's own words and the number,
// "exec format error (error 8)".

// For an errno value, on every system (the C library sets one on Windows too).
std::string errnoWords(int error);

#ifdef _WIN32
// For a code from GetLastError().
std::string windowsErrorWords(unsigned long code);
#endif

}  // namespace unitnames

#endif  // UNITNAMES_APP_PLATFORM_SYSTEM_ERROR_H_
