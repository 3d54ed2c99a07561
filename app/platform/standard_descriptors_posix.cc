#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/platform/standard_descriptors.h"

namespace unitnames {

ClosedStandardDescriptors fillClosedStandardDescriptors() {
  bool closed[3] = {};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    closed[fd] = true;
    // Takes the lowest free number: this one, the lower ones being open.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  return {closed[0], closed[1], closed[2]};
}

}  // namespace unitnames
