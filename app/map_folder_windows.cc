// Folder maps on Windows: the folder is listed once, each entry is opened
// without following a link (a reparse point), and read with plain reads.

#include <windows.h>

#include <algorithm>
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
#include "app/platform/native_path.h"

namespace unitnames {

namespace {

// Turns a map saved as a folder into a source whose entries can be read later. openFolderSource
// matches the wanted names against one listing, and openEntry checks each match through its open
// handle. FolderSource keeps those same handles, so read() takes its bytes from the files that
// were checked, even if a name has since come to mean another file. The order of the opened
// entries is a rule shared by openFolderSource and FolderSource::read. Failures come back as a
// Status, with the system's message where a Windows call failed.
std::string errorText(DWORD error) {
  return std::system_category().message(static_cast<int>(error));
}

// Owns a handle of the file system.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (valid()) CloseHandle(handle_);
  }
  // The source is left with INVALID_HANDLE_VALUE, so of the two objects only the new one closes
  // the handle.
  FileHandle(FileHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  // Swapping hands the old handle to `other`, whose destructor closes it; assigning an object to
  // itself changes nothing.
  FileHandle& operator=(FileHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Both values mean "no handle": CreateFileW fails with INVALID_HANDLE_VALUE, while other Windows
  // calls return null.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Appends every name found, unfiltered, so subfolders and the "." and ".." entries are among them.
// On failure `names` may already hold part of the listing.
Status listFolder(const std::string& folder, std::vector<std::string>* names) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(nativePath(folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return Status::error("cannot list the map folder: " + errorText(GetLastError()));
  }
  do {
    names->push_back(utf8FromWide(found.cFileName));
  } while (FindNextFileW(search, &found) != 0);
  // Saved before FindClose, which may set an error of its own. The loop ends both at the last name
  // and on a failure, and only this code tells them apart.
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    return Status::error("cannot list the map folder: " + errorText(error));
  }
  return Status::ok();
}

struct OpenedEntry {
  std::string name;
  FileHandle file;
  uint64_t size = 0;
  FileIdentity identity;
};

// Fills `opened` only after every check has passed. The checks ask the open handle rather than the
// path, so they describe the very file that is read later.
Status openEntry(const std::string& folder, const std::string& entry, const std::string& fileName,
                 OpenedEntry* opened) {
  // A reparse point (a link) is opened itself, not followed, and refused.
  FileHandle file(CreateFileW(nativePath(folder + "\\" + fileName).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid())
    return Status::error("cannot open " + entry + ": " + errorText(GetLastError()));
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(file.get(), &information) == 0) {
    return Status::error("cannot open " + entry + ": " + errorText(GetLastError()));
  }
  // Tested before the directory bit, because a link to a directory carries both attributes and
  // should be reported as a link.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return Status::error("cannot open " + entry + ": a symbolic link");
  }
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a directory at all, so that it gets this
  // message instead of a bare access error.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Status::error("cannot open " + entry + ": a directory");
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    return Status::error("cannot open " + entry + ": not a regular file");
  }
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  const uint64_t size =
      (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  Status sized = checkEntrySize(entry, size);
  if (!sized.isOk()) return sized;
  opened->name = entry;
  opened->file = std::move(file);
  opened->size = size;
  opened->identity = {
      information.dwVolumeSerialNumber,
      (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
  return Status::ok();
}

// An optional entry that is absent is a success that leaves `opened` empty, so the caller tests
// the status first and the optional second.
Status openNamedEntry(const std::string& folder, const std::vector<std::string>& names,
                      const char* entry, bool required, std::optional<OpenedEntry>* opened) {
  std::optional<std::string> fileName;
  Status status = findFolderEntry(names, entry, &fileName);
  if (!status.isOk()) return status;
  if (!fileName) {
    if (!required) return Status::ok();
    return Status::error(std::string("cannot open ") + entry + ": no such entry in the map folder");
  }
  // The optional is engaged before the opening is tried, so after an error it holds a blank entry
  // that must not be used.
  return openEntry(folder, entry, *fileName, &opened->emplace());
}

// Reads move the handle's own file position, so this is a single pass that starts where the handle
// stands. The lambda borrows the raw handle; `opened` still owns it and must outlive the call.
Status readEntry(const OpenedEntry& opened, EntryBytes* bytes) {
  HANDLE file = opened.file.get();
  return readWholeEntry(
      opened.name, opened.size,
      [file](char* into, size_t most, size_t* got, std::string* why) {
        DWORD read = 0;
        // ReadFile counts in 32 bits. Without the cap a request of exactly 4 GiB would be cast to
        // 0, and the empty read would look like the end of the file.
        const auto ask = static_cast<DWORD>(std::min<size_t>(most, 1u << 30));
        // A read that succeeds with nothing is the end of the file; only a
        // failed one leaves its error behind.
        if (ReadFile(file, into, ask, &read, nullptr) == 0) {
          *why = errorText(GetLastError());
          return false;
        }
        *got = read;
        return true;
      },
      bytes);
}

class FolderSource : public MapSource {
 public:
  explicit FolderSource(std::vector<OpenedEntry> entries) : entries_(std::move(entries)) {}

  std::vector<File> files() const override {
    std::vector<File> files;
    for (const OpenedEntry& entry : entries_) {
      files.push_back({entry.name + " of the map folder", entry.identity});
    }
    return files;
  }

  Status sandboxNeeds(SandboxNeeds*) const override { return Status::ok(); }

  uint64_t byteSize() const override {
    uint64_t size = 0;
    for (const OpenedEntry& entry : entries_) size += entry.size;
    return size;
  }

  // Relies on the order set by openFolderSource: the first two entries are always there, and a
  // third exists only when the folder has the skin data. A failure stops at once and leaves the
  // entries already read in place.
  Status read(MapEntries* entries) override {
    Status status = readEntry(entries_[0], &entries->unitData);
    if (!status.isOk()) return status;
    status = readEntry(entries_[1], &entries->stringTable);
    if (!status.isOk() || entries_.size() < 3) return status;
    return readEntry(entries_[2], &entries->skinUnitData.emplace());
  }

 private:
  std::vector<OpenedEntry> entries_;  // unit data, string table, skin unit data if any
};

}  // namespace

Status openFolderSource(const std::string& folderPath, std::unique_ptr<MapSource>* source) {
  std::vector<std::string> names;
  Status status = listFolder(folderPath, &names);
  if (!status.isOk()) return status;
  std::vector<OpenedEntry> entries;
  // The required entries come first, so skipping the optional one cannot shift the positions that
  // FolderSource::read uses.
  const std::pair<const char*, bool> wanted[] = {
      {kUnitDataEntry, true}, {kStringTableEntry, true}, {kSkinUnitDataEntry, false}};
  for (const auto& [entry, required] : wanted) {
    std::optional<OpenedEntry> opened;
    status = openNamedEntry(folderPath, names, entry, required, &opened);
    // Returning here closes the entries opened so far, as their handles go with the vector, and
    // leaves `source` untouched.
    if (!status.isOk()) return status;
    if (opened) entries.push_back(std::move(*opened));
  }
  *source = std::make_unique<FolderSource>(std::move(entries));
  return Status::ok();
}

}  // namespace unitnames
