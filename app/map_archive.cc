#include "app/map_archive.h"

#include <StormLib.h>

#include <cerrno>
#include <memory>
#include <new>
#include <system_error>
#include <type_traits>
#include <utility>

#include "app/platform/native_path.h"

namespace unitnames {

namespace {

// StormLib takes paths as TCHAR: on Windows the library and every file that
// includes its header are built with UNICODE, so that a path is UTF-16.
static_assert(std::is_same_v<NativePath::value_type, TCHAR>,
              "StormLib takes paths as TCHAR: define UNICODE and _UNICODE on Windows");

// Owns a StormLib handle and closes it with the matching call.
template <bool (*Close)(HANDLE)>
class StormHandle {
 public:
  StormHandle() = default;
  ~StormHandle() {
    if (handle_ != nullptr) Close(handle_);
  }
  StormHandle(const StormHandle&) = delete;
  StormHandle& operator=(const StormHandle&) = delete;

  HANDLE get() const { return handle_; }
  // Takes a handle only from a call that reported success: StormLib does not
  // always set the out-parameter when it fails.
  void reset(HANDLE handle) { handle_ = handle; }

 private:
  HANDLE handle_ = nullptr;
};

bool closeArchive(HANDLE archive) { return SFileCloseArchive(archive); }
bool closeFile(HANDLE file) { return SFileCloseFile(file); }

using ArchiveHandle = StormHandle<closeArchive>;
using EntryHandle = StormHandle<closeFile>;

Status lastError(const std::string& whatFailed) {
  return Status::error(whatFailed + ": " + describeArchiveError(GetLastError()));
}

// Reads one entry whole with a single read into a buffer of its full size.
Status readArchiveEntry(HANDLE archive, const char* name, EntryBytes* bytes) {
  const std::string entry = name;
  EntryHandle file;
  HANDLE opened = nullptr;
  if (!SFileOpenFileEx(archive, name, SFILE_OPEN_FROM_MPQ, &opened)) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) {
      return Status::error("cannot open " + entry + ": no such entry in the archive");
    }
    return lastError("cannot open " + entry);
  }
  file.reset(opened);

  const DWORD size = SFileGetFileSize(file.get(), nullptr);
  if (size == SFILE_INVALID_SIZE) return lastError("cannot get the size of " + entry);

  // A size of 0 still gets a valid, non-null buffer. Memory is not touched
  // before the read, so a size field that lies costs only what is read.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
  if (!buffer) {
    return Status::error("cannot allocate " + std::to_string(size) + " bytes for " + entry +
                         ": out of memory");
  }
  DWORD read = 0;
  const bool complete = SFileReadFile(file.get(), buffer.get(), size, &read, nullptr);
  if (!complete || read != size) {
    const std::string reason =
        complete ? "entry data ends early" : describeArchiveError(GetLastError());
    return Status::error("cannot read " + entry + " (read " + std::to_string(read) + " of " +
                         std::to_string(size) + " bytes): " + reason);
  }
  bytes->data = std::move(buffer);
  bytes->size = read;
  return Status::ok();
}

}  // namespace

Status readMapEntries(const std::string& archivePath, MapEntries* entries) {
  ArchiveHandle archive;
  HANDLE opened = nullptr;
  // Read only: a map that the user may read but not write must still open.
  if (!SFileOpenArchive(nativePath(archivePath).c_str(), 0,
                        STREAM_FLAG_WRITE_SHARE | MPQ_OPEN_READ_ONLY, &opened)) {
    return lastError("cannot open the archive");
  }
  archive.reset(opened);

  Status status = readArchiveEntry(archive.get(), kUnitDataEntry, &entries->unitData);
  if (!status.isOk()) return status;
  return readArchiveEntry(archive.get(), kStringTableEntry, &entries->stringTable);
}

std::string describeArchiveError(unsigned long code) {
  switch (code) {
    case ERROR_SUCCESS:
      return "unknown error";
    case ERROR_FILE_NOT_FOUND:
      return "no such file";
#ifdef _WIN32
    case ERROR_PATH_NOT_FOUND:
      return "no such folder";
#endif
    case ERROR_ACCESS_DENIED:
#ifndef _WIN32
    case EACCES:
#endif
      return "permission denied";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "out of memory";
    case ERROR_BAD_FORMAT:
    case ERROR_AVI_FILE:
      return "not an archive";
    case ERROR_FILE_CORRUPT:
      return "damaged archive";
    case ERROR_HANDLE_EOF:
      return "damaged archive (data ends early)";
    case ERROR_CHECKSUM_ERROR:
      return "damaged archive (checksum mismatch)";
    case ERROR_FILE_INCOMPLETE:
      return "damaged archive (entry incomplete)";
    case ERROR_UNKNOWN_FILE_KEY:
      return "cannot decrypt the entry (unknown key)";
    case ERROR_CAN_NOT_COMPLETE:
      // What StormLib gives when an entry's data fails to decompress.
      return "damaged archive (data cannot be decoded)";
    case ERROR_NOT_SUPPORTED:
      return "not supported by the archive library";
    default:
      break;
  }
    // Other codes are the operating system's own.
#ifdef _WIN32
  const std::string words = std::system_category().message(static_cast<int>(code));
#else
  const std::string words = std::generic_category().message(static_cast<int>(code));
#endif
  return words + " (error " + std::to_string(code) + ")";
}

}  // namespace unitnames
