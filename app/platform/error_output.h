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

// Keeps the last line that writeErrorLine() writes from now on (and forgets
// the one before): a map's own line, for its outcome in a run of many.
void keepLastErrorLine();
const std::string& lastErrorLine();

// A line kept at the foot of a terminal's stderr, below the lines written,
// and drawn again after each ("\r", the line, erase to its end); empty: none.
// Only for stderr that is a terminal: its caller decides.
void setFootLine(const std::string& line);
// Forgets the foot line without a word: in a child whose lines its parent
// passes on below its own foot line.
void forgetFootLine();

#ifdef _WIN32
// The same for the stderr handle `handle`, with `characters` the line's text
// as UTF-16, made beforehand: it allocates nothing, so that the read guard's
// handlers can use it.
void writeErrorLine(void* handle, std::string_view bytes, std::wstring_view characters);
#endif

}  // namespace unitnames

#endif  // UNITNAMES_APP_PLATFORM_ERROR_OUTPUT_H_
