#include "app/map/map_archive.h"

#include <StormLib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/map/archive_errors.h"
#include "app/map/ascii_case.h"
#include "app/map/entry_buffer.h"
#include "app/platform/native_path.h"
#include "app/platform/opened_file.h"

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

// Whether a map must hold an entry, or may lack it.
enum class Presence { kRequired, kOptional };

// Reads one entry whole with a single read into a buffer of its full size.
// An optional entry that the archive lacks leaves `bytes` empty.
Status readArchiveEntry(HANDLE archive, const char* name, Presence presence,
                        std::optional<EntryBytes>* bytes) {
  const std::string entry = name;
  EntryHandle file;
  HANDLE opened = nullptr;
  if (!SFileOpenFileEx(archive, name, SFILE_OPEN_FROM_MPQ, &opened)) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) {
      if (presence == Presence::kOptional) return Status::ok();
      return Status::error("cannot open " + entry + ": no such entry in the archive");
    }
    return lastArchiveError("cannot open " + entry);
  }
  file.reset(opened);

  const DWORD size = SFileGetFileSize(file.get(), nullptr);
  if (size == SFILE_INVALID_SIZE) return lastArchiveError("cannot get the size of " + entry);

  EntryBytes read;
  Status status = allocateEntry(entry, size, &read);
  if (!status.isOk()) return status;
  DWORD got = 0;
  const bool complete = SFileReadFile(file.get(), read.data.get(), size, &got, nullptr);
  if (!complete || got != size) {
    return entryReadFailure(
        entry, got, size,
        complete ? "entry data ends early" : describeArchiveError(GetLastError()));
  }
  bytes->emplace(std::move(read));
  return Status::ok();
}

Status readRequiredEntry(HANDLE archive, const char* name, EntryBytes* bytes) {
  std::optional<EntryBytes> read;
  Status status = readArchiveEntry(archive, name, Presence::kRequired, &read);
  if (status.isOk()) *bytes = std::move(*read);
  return status;
}

}  // namespace

Status readMapEntries(const NativePath& libraryPath, MapEntries* entries) {
  ArchiveHandle archive;
  HANDLE opened = nullptr;
  // Read only: a map that the user may read but not write must still open.
  if (!SFileOpenArchive(libraryPath.c_str(), 0, STREAM_FLAG_WRITE_SHARE | MPQ_OPEN_READ_ONLY,
                        &opened)) {
    return lastArchiveError("cannot open the archive");
  }
  archive.reset(opened);

  Status status = readRequiredEntry(archive.get(), kUnitDataEntry, &entries->unitData);
  if (!status.isOk()) return status;
  status = readRequiredEntry(archive.get(), kStringTableEntry, &entries->stringTable);
  if (!status.isOk()) return status;
  return readArchiveEntry(archive.get(), kSkinUnitDataEntry, Presence::kOptional,
                          &entries->skinUnitData);
}

namespace {

// The library reads "<stream>-<base>:" prefixes before a path: stream
// providers flat-, part-, mpqe- and blk4-, base providers file:, map: and
// http:, a base one required, each followed by an optional "//".
struct PathPrefix {
  std::string prefix;     // "" for a plain path
  std::string localPath;  // what follows it
};

PathPrefix splitPrefix(const std::string& path) {
  size_t length = 0;
  for (const char* stream : {"flat-", "part-", "mpqe-", "blk4-"}) {
    if (startsWithIgnoringAsciiCase(path, 0, stream)) length = 5;
  }
  size_t base = 0;
  for (const char* provider : {"file:", "map:", "http:"}) {
    if (startsWithIgnoringAsciiCase(path, length, provider)) base = std::string(provider).size();
  }
  if (base == 0) return {"", path};
  length += base;
  if (path.compare(length, 2, "//") == 0) length += 2;
  return {path.substr(0, length), path.substr(length)};
}

// Prefixes under which the library reads one local file as it reads a
// plain path.
bool readsOneLocalFile(const std::string& prefix) {
  for (const char* allowed : {"", "file:", "file://", "flat-file:", "flat-file://"}) {
    if (equalIgnoringAsciiCase(prefix, allowed)) return true;
  }
  return false;
}

// An archive whose file the program opened itself: the library is handed a
// path that leads to that very file, so that the file read is the file
// checked, whatever happens to the map's path meanwhile, and the library's
// own path syntax ("A*B", a file with a master file) never applies.
class OpenedArchiveSource : public MapSource {
 public:
  OpenedArchiveSource(OpenedFile file, NativePath libraryPath)
      : file_(std::move(file)), libraryPath_(std::move(libraryPath)) {}

  std::vector<File> files() const override { return {{"the map itself", file_.identity}}; }

  Status sandboxNeeds(SandboxNeeds* needs) const override {
    needs->readableFiles = {file_.descriptor.get()};
    needs->descriptors = {file_.descriptor.get()};
    return Status::ok();
  }

  uint64_t byteSize() const override { return file_.size; }

  const OpenedFile* archiveFile() const override { return &file_; }

  Status read(MapEntries* entries) override { return readMapEntries(libraryPath_, entries); }

 private:
  OpenedFile file_;
  NativePath libraryPath_;
};

// An archive under a prefix of the library's that reads something else than
// one local file (several files, a mapping, a URL): the path goes to the
// library as given, outside the sandbox only.
class PrefixedArchiveSource : public MapSource {
 public:
  explicit PrefixedArchiveSource(std::string path)
      : path_(std::move(path)), local_(splitPrefix(path_)) {}

  std::vector<File> files() const override {
    std::vector<File> files;
    if (const std::optional<FileIdentity> identity = identityOfPath(local_.localPath)) {
      files.push_back({"the map itself", *identity});
    }
    return files;
  }

  Status sandboxNeeds(SandboxNeeds* /*needs*/) const override {
    return Status::error("cannot open the archive: the path prefix " + local_.prefix +
                         " is not read in the sandbox (--no-sandbox allows it)");
  }

  uint64_t byteSize() const override {
    std::error_code noSize;  // then the map is no regular file and the library will say why
    const std::uintmax_t size = std::filesystem::file_size(nativePath(local_.localPath), noSize);
    return noSize ? 0 : size;
  }

  Status read(MapEntries* entries) override { return readMapEntries(nativePath(path_), entries); }

 private:
  std::string path_;
  PathPrefix local_;
};

}  // namespace

std::string localArchivePath(const std::string& path) {
  const PathPrefix split = splitPrefix(path);
  return readsOneLocalFile(split.prefix) ? split.localPath : "";
}

Status openPrefixedArchiveSource(const std::string& path, std::unique_ptr<MapSource>* source) {
  if (path.find('*') != std::string::npos) {
    return Status::refused(
        "a '*' that the archive library would take for a second file (a master file)");
  }
  *source = std::make_unique<PrefixedArchiveSource>(path);
  return Status::ok();
}

Status openArchiveSource(OpenedFile file, std::unique_ptr<MapSource>* source) {
  NativePath libraryPath;
  Status status = pathToOpenedFile(file, &libraryPath);
  if (!status.isOk()) return Status::error("cannot open the archive: " + status.message());
  *source = std::make_unique<OpenedArchiveSource>(std::move(file), std::move(libraryPath));
  return Status::ok();
}

}  // namespace unitnames
