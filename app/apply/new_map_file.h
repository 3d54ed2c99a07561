#ifndef UNITNAMES_APP_APPLY_NEW_MAP_FILE_H_
#define UNITNAMES_APP_APPLY_NEW_MAP_FILE_H_

// The new map's file, in the parent: made beside the path it is to have,
// written while it has no name there, and handed over by one rename once it
// is complete and checked. Until then nothing at that path changes, and a
// run that fails leaves no file behind.

#include <cstdint>
#include <string>

#include "app/base/status.h"
#include "app/platform/descriptor.h"
#include "app/platform/native_path.h"

namespace unitnames {

class NewMapFile {
 public:
  NewMapFile() = default;
  ~NewMapFile();
  NewMapFile(const NewMapFile&) = delete;
  NewMapFile& operator=(const NewMapFile&) = delete;

  // Makes the file, empty and open for reading and writing, in the folder
  // of `path`: a file without a name where the file system makes one (so
  // that nothing is left behind whatever ends the run), else one under a
  // name of its own beside `path`, which the destructor removes.
  Status make(const std::string& path);

  int descriptor() const { return file_.get(); }

  // A path that leads to the file, for the archive library, which opens
  // files by path: /proc/self/fd/N on Linux.
  NativePath libraryPath() const;

  // Copies the `size` bytes of the file open at `from`, from its start.
  Status copyFrom(int from, uint64_t size);

  // Puts the file at the path given to make(), in place of whatever is
  // there, by one rename in its folder.
  Status handOver();

 private:
  std::string path_;
  UniqueFd folder_;
  UniqueFd file_;
  std::string name_;           // the file's name in the folder
  std::string temporaryName_;  // its own name there; empty while it has none
};

// What a new folder map needs of the system beside its copy (new_map_folder.h):

// Renames `from` to `to` where nothing is at `to`, in one step where the
// system has one; 0, or the errno of the failure (EEXIST where something is).
int renameWhereAbsent(const std::string& from, const std::string& to);

// Opens the regular file at `path` for reading and writing, emptied, never
// through a link; -1 with errno set.
int openForRewriting(const std::string& path);

}  // namespace unitnames

#endif  // UNITNAMES_APP_APPLY_NEW_MAP_FILE_H_
