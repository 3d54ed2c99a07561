// Opened files on Windows: the file is pinned by the handle's sharing (others
// may read it, but neither write, rename nor delete it), so that its final
// path leads to it for as long as it is open.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <utility>
#include <vector>

#include "app/platform/opened_file.h"

namespace unitnames {

namespace {

std::optional<FileIdentity> identityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information) == 0) return std::nullopt;
  return FileIdentity{
      information.dwVolumeSerialNumber,
      (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

HANDLE handleOf(int fd) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C library gives the handle as an intptr_t
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

unsigned long openForReading(const std::string& path, OpenedFile* file) {
  // FILE_FLAG_BACKUP_SEMANTICS opens a folder too.
  const HANDLE handle = CreateFileW(nativePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  UniqueFd opened(fd);
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information) == 0) return GetLastError();
  const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  const bool folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  file->kind = !disk    ? OpenedFile::Kind::kOther
               : folder ? OpenedFile::Kind::kDirectory
                        : OpenedFile::Kind::kRegular;
  file->identity = {
      information.dwVolumeSerialNumber,
      (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
  file->size =
      file->kind == OpenedFile::Kind::kRegular
          ? (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow
          : 0;
  file->descriptor = std::move(opened);
  return 0;
}

Status pathToOpenedFile(const OpenedFile& file, NativePath* path) {
  const HANDLE handle = handleOf(file.descriptor.get());
  std::vector<wchar_t> name(MAX_PATH + 1);
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), 0);
    if (length == 0) {
      return Status::error("cannot find the path of the opened archive (error " +
                           std::to_string(GetLastError()) + ")");
    }
    if (length < name.size()) {
      path->assign(name.data(), length);
      return Status::ok();
    }
    name.resize(length + 1);
  }
}

std::optional<FileIdentity> identityOfDescriptor(int fd) {
  const HANDLE handle = handleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  return identityOfHandle(handle);
}

}  // namespace unitnames
