#include "tests/forbidden_acts.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <system_error>

#include "app/platform/descriptor.h"

namespace unitnames::testing {

namespace {

// Opening is not enough: a byte must come back, so an empty file counts as a failure.
bool readsAByte(const char* path) {
  const UniqueFd file(open(path, O_RDONLY | O_CLOEXEC));
  char byte = 0;
  return file.valid() && read(file.get(), &byte, 1) == 1;
}

// Without O_TRUNC an existing file keeps its contents; the mode 0600 matters only when flags holds
// O_CREAT.
bool opensForWriting(const char* path, int flags) {
  const UniqueFd file(open(path, O_WRONLY | O_CLOEXEC | flags, 0600));
  return file.valid();
}

bool opensForReadingAndWriting(const char* path) {
  const UniqueFd file(open(path, O_RDWR | O_CLOEXEC));
  return file.valid();
}

bool createsInTmp() {
  const std::string path = "/tmp/unitnames-probe-" + std::to_string(getpid());
  // With O_EXCL a leftover file of the same name is a failure, so true means that this call made
  // the file.
  if (!opensForWriting(path.c_str(), O_CREAT | O_EXCL)) return false;
  unlink(path.c_str());
  return true;
}

bool listsTheDirectory() {
  DIR* directory = opendir(".");
  if (directory == nullptr) return false;
  const bool listed = readdir(directory) != nullptr;
  closedir(directory);
  return listed;
}

bool forksAndRunsTrue() {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    execl("/bin/true", "true", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and buffered output copied from
    // the parent, and 127 tells the parent that nothing ran.
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  errno = EACCES;  // the exec failed
  return false;
}

bool connectsTcp(int port) {
  const UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool connectsUnix(const std::string& path) {
  const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies one byte less than the array holds, so its zeroed last byte still ends the path; a
  // longer path is cut.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Whether a descriptor of this process is open to the file whose identity
// is "<device>:<inode>"; ENOENT when none is.
bool holdsTheFile(const std::string& identity) {
  for (int fd = 0; fd < 4096; ++fd) {
    struct stat status {};
    // A number that is not open is passed over, so gaps do not end the search; descriptors from
    // 4096 up are not looked at.
    if (fstat(fd, &status) != 0) continue;
    if (std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) == identity)
      return true;
  }
  errno = ENOENT;
  return false;
}

}  // namespace

std::optional<std::string> tryForbiddenAct(const std::string& name, const ActTargets& targets) {
  const std::map<std::string, std::function<bool()>> acts = {
      {"read-beside", [] { return readsAByte(kBesideFile); }},
      {"read-passwd", [] { return readsAByte("/etc/passwd"); }},
      {"write-map", [&targets] { return opensForWriting(targets.mapFile.c_str(), 0); }},
      {"create-in-report-directory",
       [] { return opensForWriting(kCreatedFile, O_CREAT | O_EXCL); }},
      {"create-in-tmp", createsInTmp},
      {"write-existing", [] { return opensForWriting(kExistingFile, 0); }},
      {"rewrite-map", [&targets] { return opensForReadingAndWriting(targets.mapFile.c_str()); }},
      {"rewrite-existing", [] { return opensForReadingAndWriting(kExistingFile); }},
      {"list-directory", listsTheDirectory},
      {"fork-exec", forksAndRunsTrue},
      {"connect-tcp", [&targets] { return connectsTcp(std::atoi(targets.argument.c_str())); }},
      {"connect-unix", [&targets] { return connectsUnix(targets.argument); }},
      {"signal-parent", [] { return kill(getppid(), 0) == 0; }},
      // Another map of the run, by its path and among the descriptors held.
      {"read-other-map", [&targets] { return readsAByte(targets.argument.c_str()); }},
      {"hold-other-map", [&targets] { return holdsTheFile(targets.argument); }},
      // The filter lets tgkill through for the worker's own process id alone.
      {"signal-parent-thread", [] { return syscall(SYS_tgkill, getppid(), getppid(), 0) == 0; }},
  };
  const auto act = acts.find(name);
  if (act == acts.end()) return std::nullopt;
  if (act->second()) return "allowed";
  return "refused: " + std::generic_category().message(errno);
}

}  // namespace unitnames::testing
