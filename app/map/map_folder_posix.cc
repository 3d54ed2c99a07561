// Folder maps on POSIX systems: the folder is opened once, and each entry
// relative to it without following links, and read with plain reads.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "app/map/map_folder_system.h"
#include "app/platform/system_error.h"

namespace unitnames {

namespace {

// Holds a map folder open by one descriptor and works relative to it, so that renaming the folder
// meanwhile does not change which one is read. openFolderFiles makes the object; its caller lists
// the names, opens the files it picks, and reads each with repeated calls of readSomeOfEntry. An
// entry is handed over only after the opened file itself proved to be a regular one.
std::string errorText(int error) { return errnoWords(error); }

// What a file that is no regular file is, for the message that refuses it.
std::string whatItIs(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

class PosixFolderFiles : public FolderFiles {
 public:
  explicit PosixFolderFiles(UniqueFd folder) : folder_(std::move(folder)) {}

  Status list(std::vector<std::string>* names) const override {
    // The listing gets a duplicate because closedir closes the descriptor it works on, and folder_
    // must stay open for the entries.
    const int listing = fcntl(folder_.get(), F_DUPFD_CLOEXEC, 0);
    if (listing < 0) return Status::error("cannot list the map folder: " + errorText(errno));
    DIR* directory = fdopendir(listing);
    if (directory == nullptr) {
      const int error = errno;
      close(listing);
      return Status::error("cannot list the map folder: " + errorText(error));
    }
    // readdir returns null both at the end and on failure. Only errno tells them apart, so it is
    // cleared first and saved before closedir can change it.
    errno = 0;
    while (const dirent* entry = readdir(directory)) names->emplace_back(entry->d_name);
    const int error = errno;
    closedir(directory);
    if (error != 0) return Status::error("cannot list the map folder: " + errorText(error));
    return Status::ok();
  }

  Status open(const std::string& entry, const std::string& fileName,
              EntryFile* opened) const override {
    const int folder = folder_.get();
    // O_NONBLOCK: a named pipe put there since the listing must not block the
    // open; O_NOFOLLOW: a link put there fails it.
    UniqueFd file(openat(folder, fileName.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) {
      // Saved at once, since fstatat may overwrite errno. The lookup only improves the message: a
      // link is reported as a link, not in the words for ELOOP.
      const int error = errno;
      struct stat status {};
      if (fstatat(folder, fileName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
          !S_ISREG(status.st_mode)) {
        return Status::error("cannot open " + entry + ": " + whatItIs(status.st_mode));
      }
      return Status::error("cannot open " + entry + ": " + errorText(error));
    }
    // Asks about the open descriptor, not the name, so that kind, size and identity belong to the
    // very file that will be read.
    struct stat status {};
    if (fstat(file.get(), &status) != 0) {
      return Status::error("cannot open " + entry + ": " + errorText(errno));
    }
    if (!S_ISREG(status.st_mode)) {
      return Status::error("cannot open " + entry + ": " + whatItIs(status.st_mode));
    }
    opened->file = std::move(file);
    opened->size = static_cast<uint64_t>(status.st_size);
    opened->identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    return Status::ok();
  }

 private:
  UniqueFd folder_;
};

}  // namespace

Status openFolderFiles(const std::string& folderPath, std::unique_ptr<FolderFiles>* folder) {
  UniqueFd opened(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened.valid()) return Status::error("cannot open the map folder: " + errorText(errno));
  *folder = std::make_unique<PosixFolderFiles>(std::move(opened));
  return Status::ok();
}

bool readSomeOfEntry(int file, char* into, size_t most, size_t* got, std::string* why) {
  ssize_t read = 0;
  // A signal that arrives before any byte is read fails the call with EINTR, which is no fault of
  // the file, so the read is repeated.
  do {
    read = ::read(file, into, most);
  } while (read < 0 && errno == EINTR);
  if (read < 0) {
    *why = errorText(errno);
    return false;
  }
  *got = static_cast<size_t>(read);
  return true;
}

}  // namespace unitnames
