// Folder maps on POSIX systems: the folder is listed once, each entry is
// opened relative to it without following links, and read with plain reads.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/folder_entry_bytes.h"
#include "app/folder_entry_names.h"
#include "app/map_folder.h"
#include "app/unique_fd.h"

namespace unitnames {

namespace {

// Turns a map folder into a MapSource in two stages. openFolderSource lists the names, then finds,
// opens and checks the unit data, the string table and, where there is one, the skin unit data.
// FolderSource takes over those open files and reads them only when read is called, without using
// a path again. The folder's own descriptor is held only during the first stage. The first failure
// ends either stage with its Status, and the source is set only when every step succeeded.
std::string errorText(int error) { return std::generic_category().message(error); }

// The names directly inside the folder.
Status listFolder(int folder, std::vector<std::string>* names) {
  // closedir will close this duplicate and leave the caller's descriptor open. Both share one read
  // position, so a second listing through the same folder descriptor would begin where this one
  // ended.
  const int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return Status::error("cannot list the map folder: " + errorText(errno));
  DIR* directory = fdopendir(listing);
  if (directory == nullptr) {
    const int error = errno;
    // fdopendir takes over the descriptor only when it succeeds, so here it still has to be
    // closed.
    close(listing);
    return Status::error("cannot list the map folder: " + errorText(error));
  }
  // A null from readdir means the end or a failure, and only errno tells which. Names are taken
  // unfiltered, "." and ".." and subfolders among them; the kind of a file is checked when it is
  // opened.
  errno = 0;
  while (const dirent* entry = readdir(directory)) names->emplace_back(entry->d_name);
  const int error = errno;
  closedir(directory);
  if (error != 0) return Status::error("cannot list the map folder: " + errorText(error));
  return Status::ok();
}

// What a file that is no regular file is, for the message that refuses it.
std::string whatItIs(mode_t mode) {
  // Only the fstatat lookup in openEntry can lead here: with O_NOFOLLOW a link never yields a
  // descriptor to call fstat on.
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

struct OpenedEntry {
  std::string name;  // as the map's format names it
  UniqueFd file;
  // The size when the entry was opened, which readEntry later passes on as the size to read.
  uint64_t size = 0;
  FileIdentity identity;
};

Status openEntry(int folder, const std::string& entry, const std::string& fileName,
                 OpenedEntry* opened) {
  // O_NONBLOCK: a named pipe put there since the listing must not block the
  // open; O_NOFOLLOW: a link put there fails it.
  UniqueFd file(
      openat(folder, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.valid()) {
    const int error = errno;
    struct stat status {};
    // The lookup by name serves the message alone. If it fails, or finds a regular file, the saved
    // error of the open is the one to report, for example a refused permission.
    if (fstatat(folder, fileName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(status.st_mode)) {
      return Status::error("cannot open " + entry + ": " + whatItIs(status.st_mode));
    }
    return Status::error("cannot open " + entry + ": " + errorText(error));
  }
  struct stat status {};
  if (fstat(file.get(), &status) != 0) {
    return Status::error("cannot open " + entry + ": " + errorText(errno));
  }
  // O_NONBLOCK lets a named pipe open successfully, so the kind has to be checked after a good
  // open too.
  if (!S_ISREG(status.st_mode)) {
    return Status::error("cannot open " + entry + ": " + whatItIs(status.st_mode));
  }
  const auto size = static_cast<uint64_t>(status.st_size);
  // Checked before anything is stored, so a refused size leaves opened as it was.
  Status sized = checkEntrySize(entry, size);
  if (!sized.isOk()) return sized;
  opened->name = entry;
  opened->file = std::move(file);
  opened->size = size;
  // An inode number is unique only within its device, so the identity needs both.
  opened->identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  return Status::ok();
}

// Finds and opens a required entry.
Status openNamedEntry(int folder, const std::vector<std::string>& names, const char* entry,
                      OpenedEntry* opened) {
  std::optional<std::string> fileName;
  Status status = findFolderEntry(names, entry, &fileName);
  if (!status.isOk()) return status;
  if (!fileName) {
    return Status::error(std::string("cannot open ") + entry + ": no such entry in the map folder");
  }
  return openEntry(folder, entry, *fileName, opened);
}

// Finds and opens an entry that the map may lack.
Status openNamedEntry(int folder, const std::vector<std::string>& names, const char* entry,
                      std::optional<OpenedEntry>* opened) {
  std::optional<std::string> fileName;
  Status status = findFolderEntry(names, entry, &fileName);
  // Two outcomes leave here: a failed search returns its error, and a missing name returns success
  // with opened still empty.
  if (!status.isOk() || !fileName) return status;
  // The optional is filled before the open is tried, so after a failure it holds a blank entry.
  // Callers must look at the status first.
  return openEntry(folder, entry, *fileName, &opened->emplace());
}

// Supplies only the system's read, as a callback for readWholeEntry. It answers true with a count,
// which may be less than asked and is 0 at the end of the file, or false with the reason in why.
Status readEntry(const OpenedEntry& opened, EntryBytes* bytes) {
  const int file = opened.file.get();
  return readWholeEntry(
      opened.name, opened.size,
      [file](char* into, size_t most, size_t* got, std::string* why) {
        ssize_t read = 0;
        do {
          read = ::read(file, into, most);
        } while (read < 0 && errno == EINTR);
        if (read < 0) {
          *why = errorText(errno);
          return false;
        }
        *got = static_cast<size_t>(read);
        return true;
      },
      bytes);
}

class FolderSource : public MapSource {
 public:
  FolderSource(OpenedEntry unitData, OpenedEntry stringTable, std::optional<OpenedEntry> skin)
      : unitData_(std::move(unitData)),
        stringTable_(std::move(stringTable)),
        skin_(std::move(skin)) {}

  std::vector<File> files() const override {
    std::vector<File> files;
    for (const OpenedEntry* entry : entries()) {
      files.push_back({entry->name + " of the map folder", entry->identity});
    }
    return files;
  }

  Status sandboxNeeds(SandboxNeeds* needs) const override {
    for (const OpenedEntry* entry : entries()) needs->descriptors.push_back(entry->file.get());
    return Status::ok();
  }

  uint64_t byteSize() const override {
    uint64_t size = 0;
    // Entries of 100, 40 and 7 bytes give 147; without the skin entry the sum is 140.
    for (const OpenedEntry* entry : entries()) size += entry->size;
    return size;
  }

  Status read(MapEntries* entries) override {
    Status status = readEntry(unitData_, &entries->unitData);
    if (!status.isOk()) return status;
    status = readEntry(stringTable_, &entries->stringTable);
    // Returns the string table's error or, when the map has no skin entry, success with
    // skinUnitData left untouched.
    if (!status.isOk() || !skin_) return status;
    return readEntry(*skin_, &entries->skinUnitData.emplace());
  }

 private:
  // Gives files, sandboxNeeds and byteSize one list to walk, with the skin entry last and only if
  // present. The pointers lead into this object, so the list must not outlive it.
  std::vector<const OpenedEntry*> entries() const {
    std::vector<const OpenedEntry*> entries = {&unitData_, &stringTable_};
    if (skin_) entries.push_back(&*skin_);
    return entries;
  }

  OpenedEntry unitData_;
  OpenedEntry stringTable_;
  std::optional<OpenedEntry> skin_;
};

}  // namespace

Status openFolderSource(const std::string& folderPath, std::unique_ptr<MapSource>* source) {
  // O_DIRECTORY fails the open for anything but a folder. O_NOFOLLOW is absent here, so the
  // folder's own path may end in a link, unlike an entry's name.
  const UniqueFd folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return Status::error("cannot open the map folder: " + errorText(errno));
  std::vector<std::string> names;
  Status status = listFolder(folder.get(), &names);
  if (!status.isOk()) return status;

  OpenedEntry unitData;
  OpenedEntry stringTable;
  std::optional<OpenedEntry> skin;
  status = openNamedEntry(folder.get(), names, kUnitDataEntry, &unitData);
  if (!status.isOk()) return status;
  status = openNamedEntry(folder.get(), names, kStringTableEntry, &stringTable);
  if (!status.isOk()) return status;
  // Passing a std::optional selects the overload that accepts a missing entry.
  status = openNamedEntry(folder.get(), names, kSkinUnitDataEntry, &skin);
  if (!status.isOk()) return status;
  *source =
      std::make_unique<FolderSource>(std::move(unitData), std::move(stringTable), std::move(skin));
  return Status::ok();
}

}  // namespace unitnames
