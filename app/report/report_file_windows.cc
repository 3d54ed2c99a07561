// The report on Windows: a text report gets CR LF line ends from the C
// library, a binary one its bytes as they are.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "app/platform/native_path.h"
#include "app/report/report_file.h"

namespace unitnames {

namespace {

HANDLE handleOf(int fd) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C library gives the handle as an intptr_t
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

int duplicateStandardOutput(bool binary) {
  // Wine hands a program whose standard output is closed a handle that
  // takes no write, not even an empty one (and a file's by its type): it is
  // refused now, in the words of the C library's first write to it.
  const HANDLE output = handleOf(1);
  DWORD written = 0;
  if (GetFileType(output) == FILE_TYPE_DISK && !WriteFile(output, "", 0, &written, nullptr) &&
      GetLastError() == ERROR_INVALID_HANDLE) {
    errno = EBADF;
    return -1;
  }
  if (binary) _setmode(1, _O_BINARY);
  return _dup(1);
}

int openReportFile(const std::string& path, bool binary) {
  return _wopen(nativePath(path).c_str(), O_WRONLY | O_CREAT | (binary ? _O_BINARY : _O_TEXT),
                _S_IREAD | _S_IWRITE);
}

int openToReadAgain(const std::string& path) {
  const HANDLE handle = CreateFileW(nativePath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

bool isRegularFile(int fd) { return GetFileType(handleOf(fd)) == FILE_TYPE_DISK; }

int truncateToNothing(int fd) {
  const errno_t error = _chsize_s(fd, 0);
  if (error == 0) return 0;
  errno = error;
  return -1;
}

}  // namespace unitnames
