#ifndef UNITNAMES_APP_PLATFORM_TEMPORARY_FILE_H_
#define UNITNAMES_APP_PLATFORM_TEMPORARY_FILE_H_

#include "app/platform/descriptor.h"

namespace unitnames {

// A file in the user's temporary folder that Windows deletes when its last
// handle is closed, open for reading and writing in binary mode, its handle
// not inherited; invalid where none can be made. No other process can open
// it by its name: it is given only as a handle.
UniqueFd makeTemporaryFile();

// Reads up to `count` bytes of `fd` from byte `offset`, whatever its file
// position; the count read (0 at its end), or -1 with GetLastError() set.
long readAt(int fd, unsigned long long offset, char* bytes, unsigned count);

}  // namespace unitnames

#endif  // UNITNAMES_APP_PLATFORM_TEMPORARY_FILE_H_
