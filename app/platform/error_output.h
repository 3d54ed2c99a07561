#ifndef UNITNAMES_APP_PLATFORM_ERROR_OUTPUT_H_
#define UNITNAMES_APP_PLATFORM_ERROR_OUTPUT_H_

#include <string>
#include <string_view>

namespace unitnames {

// Writes one message line (UTF-8 bytes, ending with a line feed) to stderr.
// On Windows a console gets it through WriteConsoleW, as characters: the
// console's code page need not be UTF-8. Anything else (a file, a pipe) gets
// the bytes, as on every other system.
void writeErrorLine(const std::string& line);

// Writes the line "unitnames: <subject>: <why>" (app/base/messages.h).
void writeError(const std::string& subject, const std::string& why);

#ifdef _WIN32
// The same for the stderr handle `handle`, with `characters` the line's text
// as UTF-16, made beforehand: it allocates nothing, so that the read guard's
// handlers can use it.
void writeErrorLine(void* handle, std::string_view bytes, std::wstring_view characters);
#endif

}  // namespace unitnames

#endif  // UNITNAMES_APP_PLATFORM_ERROR_OUTPUT_H_
