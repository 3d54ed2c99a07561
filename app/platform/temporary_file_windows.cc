// Temporary files on Windows: made new under a name of this process's own,
// with no sharing, and deleted on their last handle's close.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "app/platform/temporary_file.h"

namespace unitnames {

UniqueFd makeTemporaryFile() {
  std::wstring folder(MAX_PATH + 1, L'\0');
  const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  if (length == 0 || length >= folder.size()) return {};
  folder.resize(length);
  static unsigned made = 0;
  // A name that another file has already is tried again with the next one.
  for (int tries = 0; tries < 100; ++tries) {
    const std::wstring path = folder + L"unitnames-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(++made) + L"-" +
                              std::to_wstring(GetTickCount64() % 1000000) + L".tmp";
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return {};
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
      CloseHandle(handle);
      return {};
    }
    return UniqueFd(fd);
  }
  return {};
}

long readAt(int fd, unsigned long long offset, char* bytes, unsigned count) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C library gives the handle as an intptr_t
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  if (ReadFile(handle, bytes, count, &read, &at)) return static_cast<long>(read);
  return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

}  // namespace unitnames
