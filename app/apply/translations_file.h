#ifndef UNITNAMES_APP_APPLY_TRANSLATIONS_FILE_H_
#define UNITNAMES_APP_APPLY_TRANSLATIONS_FILE_H_

// The translations file, read whole by the parent before the map is opened:
// it is small beside a map, and every line of it is checked before anything
// is written.

#include <string>

#include "app/base/status.h"

namespace unitnames {

// Reads the file at `path` ("-": standard input) into `bytes`. A failure
// says why, after "unitnames: <path>: ". Each system has its own
// (translations_file_posix.cc, translations_file_windows.cc).
Status readTranslationsFile(const std::string& path, std::string* bytes);

// Reads what is left of the open file `fd` into `bytes`: for each system's
// readTranslationsFile().
Status readAllOf(int fd, std::string* bytes);

}  // namespace unitnames

#endif  // UNITNAMES_APP_APPLY_TRANSLATIONS_FILE_H_
