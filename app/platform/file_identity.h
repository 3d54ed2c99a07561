#ifndef UNITNAMES_APP_PLATFORM_FILE_IDENTITY_H_
#define UNITNAMES_APP_PLATFORM_FILE_IDENTITY_H_

#include <cstdint>
#include <optional>
#include <string>

namespace unitnames {

// What tells one file from another whatever path or link leads to it.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  // False where the system names no volume for a handle (Wine, for one it
  // inherited from Unix): then the file's index alone decides.
  bool deviceKnown = true;

  bool operator==(const FileIdentity& other) const {
    return inode == other.inode && (device == other.device || !deviceKnown || !other.deviceKnown);
  }
};

// The identity of the file that `path` leads to, following links; none when
// there is no such file.
std::optional<FileIdentity> identityOfPath(const std::string& path);

}  // namespace unitnames

#endif  // UNITNAMES_APP_PLATFORM_FILE_IDENTITY_H_
