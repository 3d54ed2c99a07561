// The new map's file on POSIX systems: an O_TMPFILE file in the folder of
// its path on Linux, linked in under a name of its own and renamed over the
// path once checked; elsewhere (WebAssembly under Node) a named one.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "app/apply/new_map_file.h"
#include "app/apply/temporary_name.h"
#include "app/platform/descriptor.h"
#include "app/platform/system_error.h"

#ifdef __linux__
#include <linux/fs.h>
#include <sys/sendfile.h>
#include <sys/syscall.h>
#endif

namespace unitnames {

namespace {

// The folder part of `path` ("." for a bare name), and the name in it.
void splitPath(const std::string& path, std::string* folder, std::string* name) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    *folder = ".";
    *name = path;
    return;
  }
  *folder = slash == 0 ? "/" : path.substr(0, slash);
  *name = path.substr(slash + 1);
}

Status failure(const std::string& what, int error) {
  return Status::error(what + ": " + errnoWords(error));
}

}  // namespace

NewMapFile::~NewMapFile() {
  if (!temporaryName_.empty()) unlinkat(folder_.get(), temporaryName_.c_str(), 0);
}

Status NewMapFile::make(const std::string& path) {
  path_ = path;
  std::string folder;
  splitPath(path, &folder, &name_);
  if (name_.empty() || name_ == "." || name_ == "..") {
    return Status::error("cannot make the new map there: no file name");
  }
  folder_.reset(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_.valid()) return failure("cannot open the new map's folder", errno);
#if defined(__linux__) && defined(O_TMPFILE)
  file_.reset(openat(folder_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
  if (file_.valid()) return Status::ok();
  // A file system without unnamed files takes a named one.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
    return failure("cannot make the new map's file", errno);
  }
#endif
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = temporaryNameBeside(name_);
    file_.reset(openat(folder_.get(), name.c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (file_.valid()) {
      temporaryName_ = name;
      return Status::ok();
    }
    if (errno != EEXIST) break;
  }
  return failure("cannot make the new map's file", errno);
}

NativePath NewMapFile::libraryPath() const {
#ifdef __linux__
  return "/proc/self/fd/" + std::to_string(file_.get());
#else
  std::string folder;
  std::string name;
  splitPath(path_, &folder, &name);
  return folder + "/" + temporaryName_;
#endif
}

Status NewMapFile::copyFrom(int from, uint64_t size) {
  uint64_t copied = 0;
#ifdef __linux__
  // In the kernel, without the bytes passing through this process.
  off_t offset = 0;
  while (copied < size) {
    const ssize_t sent = sendfile(file_.get(), from, &offset, size - copied);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return failure("cannot copy the map into the new map's file", errno);
    if (sent == 0) break;
    copied += static_cast<uint64_t>(sent);
  }
#endif
  // The new file's position is where the copy stands: at its start, or
  // where sendfile left it.
  char buffer[1 << 16];
  while (copied < size) {
    const ssize_t got = pread(from, buffer, sizeof buffer, static_cast<off_t>(copied));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failure("cannot copy the map into the new map's file", errno);
    if (got == 0)
      return Status::error("cannot copy the map into the new map's file: it has shrunk");
    if (!writeAll(file_.get(), {buffer, static_cast<size_t>(got)})) {
      return failure("cannot write the new map's file", errno);
    }
    copied += static_cast<uint64_t>(got);
  }
  return Status::ok();
}

Status NewMapFile::handOver() {
  // Written to the disk before it takes the old file's place, so that a
  // crash of the machine leaves the one or the other, not a torn file.
  if (fsync(file_.get()) != 0) return failure("cannot flush the new map's file to its disk", errno);
  if (temporaryName_.empty()) {
    for (int attempt = 0; attempt < 16 && temporaryName_.empty(); ++attempt) {
      const std::string name = temporaryNameBeside(name_);
      const std::string link = "/proc/self/fd/" + std::to_string(file_.get());
      if (linkat(AT_FDCWD, link.c_str(), folder_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporaryName_ = name;
      } else if (errno != EEXIST) {
        return failure("cannot name the new map's file", errno);
      }
    }
    if (temporaryName_.empty()) return failure("cannot name the new map's file", EEXIST);
  }
  if (renameat(folder_.get(), temporaryName_.c_str(), folder_.get(), name_.c_str()) != 0) {
    return failure("cannot put the new map in place", errno);
  }
  temporaryName_.clear();
  fsync(folder_.get());
  return Status::ok();
}

int renameWhereAbsent(const std::string& from, const std::string& to) {
#ifdef __linux__
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != ENOSYS && errno != EINVAL) return errno;
#endif
  // Without a rename that never replaces: as close as the system allows.
  struct stat status {};
  if (lstat(to.c_str(), &status) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int openForRewriting(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
}

}  // namespace unitnames
