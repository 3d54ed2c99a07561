#ifndef UNITNAMES_APP_PLATFORM_OPENED_FILE_H_
#define UNITNAMES_APP_PLATFORM_OPENED_FILE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "app/base/status.h"
#include "app/platform/descriptor.h"
#include "app/platform/file_identity.h"
#include "app/platform/native_path.h"

namespace unitnames {

// A file opened once for reading and from then on decided on by what was
// opened, never by its path again: a path can be made to lead elsewhere at
// any moment.
struct OpenedFile {
  enum class Kind { kRegular, kDirectory, kOther };  // kOther: a pipe, terminal, socket, device

  UniqueFd descriptor;
  Kind kind = Kind::kOther;
  FileIdentity identity;
  uint64_t size = 0;  // of a regular file
};

// Opens `path` for reading without blocking on a named pipe and without
// taking a terminal; on Windows no one may write, rename or delete the file
// while it is open. 0, or the system's error code (errno, GetLastError()).
unsigned long openForReading(const std::string& path, OpenedFile* file);

// A path that leads to the very file that `file` holds open, for a library
// that opens files by path: "/proc/self/fd/N" on Linux (the descriptor must
// stay open, and is inherited by a worker process), the final path of the
// pinned file on Windows. An error when the system offers no such path.
Status pathToOpenedFile(const OpenedFile& file, NativePath* path);

// The identity of the file open at `fd`; none when it cannot be had (a
// closed descriptor).
std::optional<FileIdentity> identityOfDescriptor(int fd);

}  // namespace unitnames

#endif  // UNITNAMES_APP_PLATFORM_OPENED_FILE_H_
