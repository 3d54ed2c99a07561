// File identities on Windows: the volume's serial number and the file's index
// on it, which every path and link to the file share.

#include <windows.h>

#include "app/platform/file_identity.h"
#include "app/platform/native_path.h"

namespace unitnames {

std::optional<FileIdentity> identityOfPath(const std::string& path) {
  // FILE_FLAG_BACKUP_SEMANTICS opens folders too; with no access asked for,
  // neither the file nor its sharing is touched.
  HANDLE file = CreateFileW(nativePath(path).c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  if (!known) return std::nullopt;
  return FileIdentity{
      information.dwVolumeSerialNumber,
      (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

}  // namespace unitnames
