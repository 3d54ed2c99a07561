// The new map's file on Windows: a file under a name of its own beside the
// path it is to have, shared so that the archive library may open it again
// and it may be renamed while open, moved over the path once checked.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "app/apply/new_map_file.h"
#include "app/apply/temporary_name.h"
#include "app/platform/system_error.h"

namespace unitnames {

namespace {

// Makes the new map under a temporary name, fills it, and moves it over the wanted path. The calls
// go make(), copyFrom(), handOver(), with libraryPath() usable only between the first and the
// last. They share `temporaryName_`, which holds the folder as well as the name: while it is set,
// the destructor deletes that file. Paths are kept as UTF-8 and widened for each system call.
// failure() reads the thread's last error, so it must directly follow the call that failed.
Status failure(const std::string& what) {
  return Status::error(what + ": " + windowsErrorWords(GetLastError()));
}

// The folder part of `path`, with its separator, and the name in it.
void splitPath(const std::wstring& path, std::wstring* folder, std::wstring* name) {
  // The separator stays with the folder, so the two parts join again by plain appending:
  // `maps\new` gives `maps\` and `new`, and `C:new` keeps its drive-relative `C:`.
  const size_t separator = path.find_last_of(L"\\/:");
  *folder = separator == std::wstring::npos ? L"" : path.substr(0, separator + 1);
  *name = separator == std::wstring::npos ? path : path.substr(separator + 1);
}

}  // namespace

NewMapFile::~NewMapFile() {
  // Closed first, because Windows keeps a deleted file's name until its last handle is closed.
  file_.reset();
  if (!temporaryName_.empty()) DeleteFileW(nativePath(temporaryName_).c_str());
}

Status NewMapFile::make(const std::string& path) {
  path_ = path;
  std::wstring folder;
  std::wstring name;
  splitPath(nativePath(path), &folder, &name);
  if (name.empty() || name == L"." || name == L"..") {
    return Status::error("cannot make the new map there: no file name");
  }
  for (int tries = 0; tries < 100; ++tries) {
    const std::wstring temporary = folder + wideFromUtf8(temporaryNameBeside(utf8FromWide(name)));
    // CREATE_NEW fails on a name already taken instead of opening that file; only this failure is
    // worth another name.
    const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return failure("cannot make the new map's file");
    }
    // On success the descriptor owns the handle, and closing it closes both. On failure the handle
    // and the file must be cleaned up here, as `temporaryName_` is not yet set.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
      CloseHandle(handle);
      DeleteFileW(temporary.c_str());
      return Status::error("cannot make the new map's file: out of descriptors");
    }
    file_.reset(fd);
    temporaryName_ = utf8FromWide(temporary);
    return Status::ok();
  }
  return failure("cannot make the new map's file");
}

NativePath NewMapFile::libraryPath() const { return nativePath(temporaryName_); }

Status NewMapFile::copyFrom(int from, uint64_t size) {
  char buffer[1 << 16];
  uint64_t copied = 0;
  while (copied < size) {
    // 100000 bytes go as 65536 and then 34464.
    const size_t chunk =
        size - copied < sizeof buffer ? static_cast<size_t>(size - copied) : sizeof buffer;
    if (!readAllAt(from, copied, buffer, chunk)) {
      return Status::error("cannot copy the map into the new map's file: it cannot be read");
    }
    if (!writeAll(file_.get(), {buffer, chunk})) {
      return Status::error("cannot write the new map's file: " + errnoWords(errno));
    }
    copied += chunk;
  }
  return Status::ok();
}

Status NewMapFile::handOver() {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C library gives the handle as an intptr_t
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file_.get()));
  // Flushed before the move, so that the path never leads to contents still unwritten. A failure
  // here or in the move leaves `temporaryName_` set for the destructor.
  if (!FlushFileBuffers(handle)) return failure("cannot write the new map's file");
  if (!MoveFileExW(nativePath(temporaryName_).c_str(), nativePath(path_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return failure("cannot put the new map in place");
  }
  temporaryName_.clear();
  return Status::ok();
}

int renameWhereAbsent(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move itself fails where a file exists, so no separate
  // check can be outrun.
  if (MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(), MOVEFILE_WRITE_THROUGH))
    return 0;
  const DWORD error = GetLastError();
  // Any other error becomes EACCES, so callers can tell only EEXIST apart.
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : EACCES;
}

int openForRewriting(const std::string& path) {
  // Binary mode keeps the C library from turning each \n written into \r\n.
  return _wopen(nativePath(path).c_str(), _O_RDWR | _O_TRUNC | _O_BINARY | _O_NOINHERIT);
}

}  // namespace unitnames
