#ifndef UNITNAMES_APP_MAP_MAP_FOLDER_SYSTEM_H_
#define UNITNAMES_APP_MAP_MAP_FOLDER_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/base/status.h"
#include "app/platform/descriptor.h"
#include "app/platform/file_identity.h"

namespace unitnames {

// What a folder map needs of the system, one implementation a system: the
// folder's names, and an entry's file opened for reading, never through a
// link. Messages follow "unitnames: <map path>: ".

// An entry's file, open for reading, and what the system says of it.
struct EntryFile {
  UniqueFd file;
  uint64_t size = 0;
  FileIdentity identity;
};

class FolderFiles {
 public:
  virtual ~FolderFiles() = default;

  // The names directly inside the folder.
  virtual Status list(std::vector<std::string>* names) const = 0;

  // Opens the folder's file `fileName`, which stands for the map entry
  // `entry` (the name its messages give). Anything but a regular file is
  // refused, a link among them.
  virtual Status open(const std::string& entry, const std::string& fileName,
                      EntryFile* opened) const = 0;
};

Status openFolderFiles(const std::string& folderPath, std::unique_ptr<FolderFiles>* folder);

// One read of an open entry file: at most `most` bytes into `into`, their
// count in `*got` (0 at the end of the file). False on failure, with the
// system's words in `*why`.
bool readSomeOfEntry(int file, char* into, size_t most, size_t* got, std::string* why);

}  // namespace unitnames

#endif  // UNITNAMES_APP_MAP_MAP_FOLDER_SYSTEM_H_
