#ifndef UNITNAMES_APP_PLATFORM_DESCRIPTOR_H_
#define UNITNAMES_APP_PLATFORM_DESCRIPTOR_H_

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace unitnames {

// The C library's descriptors, which every system has: Windows names their
// calls with a leading underscore.

// One write of at most `count` bytes: the count written, or -1 with errno set.
inline long writeSome(int fd, const char* bytes, unsigned count) {
#ifdef _WIN32
  return _write(fd, bytes, count);
#else
  return static_cast<long>(::write(fd, bytes, count));
#endif
}

// One read of at most `count` bytes: the count read (0 at the end), or -1
// with errno set.
inline long readSome(int fd, char* bytes, unsigned count) {
#ifdef _WIN32
  return _read(fd, bytes, count);
#else
  return static_cast<long>(::read(fd, bytes, count));
#endif
}

// A second descriptor for what `fd` is open to, above the standard ones
// and closed on exec; -1 with errno set.
inline int duplicateDescriptor(int fd) {
#ifdef _WIN32
  return _dup(fd);
#else
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
#endif
}

// Reads and writes `fd` byte for byte where the system would translate line
// ends (Windows' text mode); elsewhere there is nothing to do.
inline void setBinaryMode(int fd) {
#ifdef _WIN32
  _setmode(fd, _O_BINARY);
#else
  (void)fd;
#endif
}

// 0, or -1 with errno set.
inline int closeDescriptor(int fd) {
#ifdef _WIN32
  return _close(fd);
#else
  return ::close(fd);
#endif
}

// Writes all of `bytes` to `fd`, or as much as it takes; only write(), so it
// is safe in a signal handler. Whether all of it went (errno says why not).
inline bool writeAll(int fd, std::string_view bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;
    const long written =
        writeSome(fd, next, static_cast<unsigned>(left < kMostAtOnce ? left : kMostAtOnce));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

// Reads all `size` bytes of `fd` from byte `offset`: false when they cannot
// all be had. Elsewhere than on Windows the file's position stays as it was.
inline bool readAllAt(int fd, unsigned long long offset, char* bytes, std::size_t size) {
#ifdef _WIN32
  if (_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return false;
#endif
  while (size > 0) {
    constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;
    const auto count = static_cast<unsigned>(size < kMostAtOnce ? size : kMostAtOnce);
#ifdef _WIN32
    const long got = _read(fd, bytes, count);
#else
    const long got = static_cast<long>(::pread(fd, bytes, count, static_cast<off_t>(offset)));
#endif
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    offset += static_cast<unsigned long long>(got);
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Owns a file descriptor and closes it when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }

  // Gives the descriptor up without closing it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  void reset(int fd = -1) {
    if (fd_ >= 0) closeDescriptor(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace unitnames

#endif  // UNITNAMES_APP_PLATFORM_DESCRIPTOR_H_
