// The translations file on Windows: its path as UTF-16, read in binary mode.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "app/apply/translations_file.h"
#include "app/platform/descriptor.h"
#include "app/platform/native_path.h"
#include "app/platform/system_error.h"

namespace unitnames {

Status readTranslationsFile(const std::string& path, std::string* bytes) {
  // Stays empty for standard input, so that only a file opened here is closed on return.
  UniqueFd opened;
  int fd = 0;
  if (path == "-") {
    // In text mode the C library would turn CR LF into LF and take a Ctrl-Z byte (0x1A) for the
    // end.
    setBinaryMode(fd);
  } else {
    opened.reset(_wopen(nativePath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
    if (!opened.valid()) return Status::error("cannot open the translations: " + errnoWords(errno));
    fd = opened.get();
  }
  struct _stat64 status {};
  // A failed _fstat64 is no error here; the read that follows decides.
  if (_fstat64(fd, &status) == 0 && (status.st_mode & _S_IFDIR) != 0) {
    return Status::error("cannot read the translations: is a folder");
  }
  return readAllOf(fd, bytes);
}

}  // namespace unitnames
