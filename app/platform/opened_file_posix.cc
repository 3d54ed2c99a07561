// Opened files on POSIX systems: the descriptor is the file, and a path
// under the process's own descriptor folder leads back to it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "app/platform/opened_file.h"

namespace unitnames {

namespace {

FileIdentity identityOf(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

#ifdef __linux__
constexpr char kDescriptorFolder[] = "/proc/self/fd/";
#else
constexpr char kDescriptorFolder[] = "/dev/fd/";
#endif

}  // namespace

unsigned long openForReading(const std::string& path, OpenedFile* file) {
  UniqueFd opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (!opened.valid() || fstat(opened.get(), &status) != 0)
    return static_cast<unsigned long>(errno);
  file->kind = S_ISREG(status.st_mode)   ? OpenedFile::Kind::kRegular
               : S_ISDIR(status.st_mode) ? OpenedFile::Kind::kDirectory
                                         : OpenedFile::Kind::kOther;
  file->identity = identityOf(status);
  file->size = S_ISREG(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
  file->descriptor = std::move(opened);
  return 0;
}

#ifdef __EMSCRIPTEN__
// Under WebAssembly the host names it (opened_file_emscripten.cc).
std::string hostPathToDescriptor(int fd);
#endif

Status pathToOpenedFile(const OpenedFile& file, NativePath* path) {
#ifdef __EMSCRIPTEN__
  const std::string candidate = hostPathToDescriptor(file.descriptor.get());
#else
  const std::string candidate = kDescriptorFolder + std::to_string(file.descriptor.get());
#endif
  // Without /proc (a container or chroot that lacks it) the path leads
  // nowhere, or elsewhere.
  struct stat status {};
  if (stat(candidate.c_str(), &status) != 0 || !(identityOf(status) == file.identity)) {
    return Status::error(std::string("no ") + kDescriptorFolder +
                         " to read it through (is /proc mounted?)");
  }
  *path = candidate;
  return Status::ok();
}

std::optional<FileIdentity> identityOfDescriptor(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return std::nullopt;
  return identityOf(status);
}

}  // namespace unitnames
