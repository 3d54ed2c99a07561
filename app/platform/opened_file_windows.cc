// Opened files on Windows: the file is pinned by the handle's sharing (others
// may read it, but neither write, rename nor delete it), so that its final
// path leads to it for as long as it is open.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstring>
#include <utility>
#include <vector>

#include "app/platform/opened_file.h"

namespace unitnames {

namespace {

FileIdentity identityFrom(const BY_HANDLE_FILE_INFORMATION& information) {
  return {information.dwVolumeSerialNumber,
          (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

std::optional<FileIdentity> identityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information) != 0) return identityFrom(information);
  // Wine has no volume for a handle that it inherited from a Unix
  // descriptor (standard output redirected to a file), only the file's id.
  FILE_ID_INFO id{};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) == 0) return std::nullopt;
  uint64_t index = 0;
  std::memcpy(&index, id.FileId.Identifier, sizeof index);
  FileIdentity identity{id.VolumeSerialNumber, index};
  identity.deviceKnown = id.VolumeSerialNumber != 0;
  return identity;
}

HANDLE handleOf(int fd) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C library gives the handle as an intptr_t
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

unsigned long openForReading(const std::string& path, OpenedFile* file) {
  // FILE_FLAG_BACKUP_SEMANTICS opens a folder too; a device may refuse it.
  const NativePath name = nativePath(path);
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (const DWORD flags : {DWORD{FILE_FLAG_BACKUP_SEMANTICS}, DWORD{0}}) {
    handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags,
                         nullptr);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_INVALID_PARAMETER) break;
  }
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  UniqueFd opened(fd);
  const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information) == 0) {
    if (disk) return GetLastError();
    information = {};  // a device or a pipe: nothing to know of it
  }
  const bool folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  file->kind = !disk    ? OpenedFile::Kind::kOther
               : folder ? OpenedFile::Kind::kDirectory
                        : OpenedFile::Kind::kRegular;
  file->identity = identityFrom(information);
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
