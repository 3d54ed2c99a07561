// Folder maps on Windows: the folder is listed by its path, each entry is
// opened without following a link (a reparse point), and read with plain
// reads. An entry's handle is held as a C library descriptor, as on every
// other system.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "app/map/map_folder_system.h"
#include "app/platform/native_path.h"
#include "app/platform/system_error.h"

namespace unitnames {

namespace {

std::string errorText(DWORD error) { return windowsErrorWords(error); }

class WindowsFolderFiles : public FolderFiles {
 public:
  explicit WindowsFolderFiles(std::string path) : path_(std::move(path)) {}

  Status list(std::vector<std::string>* names) const override {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(nativePath(path_ + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      return Status::error("cannot list the map folder: " + errorText(GetLastError()));
    }
    do {
      names->push_back(utf8FromWide(found.cFileName));
    } while (FindNextFileW(search, &found) != 0);
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
      return Status::error("cannot list the map folder: " + errorText(error));
    }
    return Status::ok();
  }

  Status open(const std::string& entry, const std::string& fileName,
              EntryFile* opened) const override {
    // A reparse point (a link) is opened itself, not followed, and refused.
    const HANDLE handle =
        CreateFileW(nativePath(path_ + "\\" + fileName).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return Status::error("cannot open " + entry + ": " + errorText(GetLastError()));
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C library takes the handle as an intptr_t
    UniqueFd file(_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY));
    if (!file.valid()) {
      CloseHandle(handle);
      return Status::error("cannot open " + entry + ": " + errnoWords(errno));
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(handle, &information) == 0) {
      return Status::error("cannot open " + entry + ": " + errorText(GetLastError()));
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return Status::error("cannot open " + entry + ": a symbolic link");
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Status::error("cannot open " + entry + ": a directory");
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
      return Status::error("cannot open " + entry + ": not a regular file");
    }
    opened->file = std::move(file);
    opened->size =
        (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    opened->identity = {
        information.dwVolumeSerialNumber,
        (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
    return Status::ok();
  }

 private:
  std::string path_;
};

}  // namespace

Status openFolderFiles(const std::string& folderPath, std::unique_ptr<FolderFiles>* folder) {
  *folder = std::make_unique<WindowsFolderFiles>(folderPath);
  return Status::ok();
}

bool readSomeOfEntry(int file, char* into, size_t most, size_t* got, std::string* why) {
  DWORD read = 0;
  const auto ask = static_cast<DWORD>(std::min<size_t>(most, 1u << 30));
  // A read that succeeds with nothing is the end of the file; only a failed
  // one leaves its error behind.
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C library gives the handle as an intptr_t
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file));
  if (ReadFile(handle, into, ask, &read, nullptr) == 0) {
    *why = errorText(GetLastError());
    return false;
  }
  *got = read;
  return true;
}

}  // namespace unitnames
