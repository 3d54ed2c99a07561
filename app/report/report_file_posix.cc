// The report on POSIX systems: the bytes go to the file as they are.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/report/report_file.h"

namespace unitnames {

int duplicateStandardOutput(bool /*binary*/) {
#ifdef __EMSCRIPTEN__
  // Descriptor 1 itself: under WebAssembly standard output has no copies,
  // and under Node each write to it is one write of the bytes to Node's own.
  return STDOUT_FILENO;
#else
  return fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
#endif
}

int openReportFile(const std::string& path, bool /*binary*/) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
}

int openToReadAgain(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool isRegularFile(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

int truncateToNothing(int fd) { return ftruncate(fd, 0); }

}  // namespace unitnames
