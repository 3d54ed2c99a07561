#ifndef UNITNAMES_APP_WRITE_ALL_H_
#define UNITNAMES_APP_WRITE_ALL_H_

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace unitnames {

// Writes all of `bytes` to `fd`, or as much as it takes; only write(), so it
// is safe in a signal handler.
inline void writeAll(int fd, const std::string& bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = write(fd, next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace unitnames

#endif  // UNITNAMES_APP_WRITE_ALL_H_
