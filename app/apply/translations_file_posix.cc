// The translations file on POSIX systems: opened blocking, so that a pipe
// (a shell's process substitution, <(jq ...)) is read as its writer writes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/apply/translations_file.h"
#include "app/platform/descriptor.h"
#include "app/platform/system_error.h"

namespace unitnames {

Status readTranslationsFile(const std::string& path, std::string* bytes) {
  UniqueFd opened;
  int fd = STDIN_FILENO;
  if (path != "-") {
    opened.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!opened.valid()) return Status::error("cannot open the translations: " + errnoWords(errno));
    fd = opened.get();
  }
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    return Status::error("cannot read the translations: is a folder");
  }
  return readAllOf(fd, bytes);
}

}  // namespace unitnames
