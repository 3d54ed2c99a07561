#include "app/apply/translations_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "app/platform/descriptor.h"
#include "app/platform/native_path.h"
#include "app/platform/system_error.h"

namespace unitnames {

namespace {

// Opens `path` for reading; -1 with errno set.
int openPath(const std::string& path) {
#ifdef _WIN32
  return _wopen(nativePath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
#endif
}

bool isFolder(int fd) {
#ifdef _WIN32
  struct _stat64 status {};
  return _fstat64(fd, &status) == 0 && (status.st_mode & _S_IFDIR) != 0;
#else
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
#endif
}

}  // namespace

Status readTranslationsFile(const std::string& path, std::string* bytes) {
  UniqueFd opened;
  int fd = 0;
  if (path == "-") {
    setBinaryMode(0);
  } else {
    opened.reset(openPath(path));
    if (!opened.valid()) return Status::error("cannot open the translations: " + errnoWords(errno));
    fd = opened.get();
  }
  if (isFolder(fd)) return Status::error("cannot read the translations: is a folder");
  bytes->clear();
  char buffer[1 << 16];
  for (;;) {
    const long got = readSome(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Status::error("cannot read the translations: " + errnoWords(errno));
    if (got == 0) return Status::ok();
    bytes->append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace unitnames
