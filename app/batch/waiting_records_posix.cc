/*
 * Keeps a map's records in a temporary file without a path until they can go into the report.
 * makeWaitingFile creates the file, countRecordEnds counts the end bytes in it, and
 * copyWaitingFile sends its bytes to the output. Counting and copying read at offsets of their
 * own, so the file position of the waiting descriptor neither matters to them nor moves.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/batch/waiting_records.h"

#ifdef __linux__
#include <sys/sendfile.h>
#endif

namespace unitnames {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{256} * 1024;

std::string temporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the fallback path below would lie in the root
  // folder.
  return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

// Copies through a buffer where the kernel will not copy alone.
int copyByReading(int waiting, int output, off_t from) {
  std::vector<char> buffer(kBufferBytes);
  for (;;) {
    const ssize_t read = pread(waiting, buffer.data(), buffer.size(), from);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return errno;
    if (read == 0) return 0;
    from += read;
    // A write may take only a part: of 100 bytes read with 60 written, the next call starts at
    // byte 60 with 40 left.
    for (ssize_t done = 0; done < read;) {
      const ssize_t written = write(output, buffer.data() + done, static_cast<size_t>(read - done));
      if (written < 0 && errno == EINTR) continue;
      // A write that takes nothing sets no errno and would repeat for ever, so it is reported as
      // EIO.
      if (written <= 0) return written < 0 ? errno : EIO;
      done += written;
    }
  }
}

}  // namespace

std::uint64_t countRecordEnds(int waiting, char recordEnd) {
  std::vector<char> buffer(kBufferBytes);
  std::uint64_t records = 0;
  off_t from = 0;
  for (;;) {
    const ssize_t read = pread(waiting, buffer.data(), buffer.size(), from);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) return records;
    records +=
        static_cast<std::uint64_t>(std::count(buffer.data(), buffer.data() + read, recordEnd));
    from += read;
  }
}

UniqueFd makeWaitingFile() {
  const std::string folder = temporaryFolder();
#ifdef O_TMPFILE
  // Not every file system supports O_TMPFILE; where the open fails, a named file is tried instead.
  const int anonymous = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (anonymous >= 0) return UniqueFd(anonymous);
#endif
  std::string path = folder + "/unitnames-XXXXXX";
  const int named = mkostemp(path.data(), O_CLOEXEC);
  if (named < 0) return {};
  // Unlinked at once: the file lives on until its last descriptor closes, so nothing is left
  // behind even if the process is killed.
  unlink(path.c_str());
  return UniqueFd(named);
}

int copyWaitingFile(int waiting, int output) {
  off_t from = 0;
#ifdef __linux__
  struct stat file {};
  if (fstat(waiting, &file) != 0) return errno;
  while (from < file.st_size) {
    // sendfile moves `from` on by what it sent, so a partial or interrupted call simply goes on
    // from there.
    const ssize_t sent = sendfile(output, waiting, &from, static_cast<size_t>(file.st_size - from));
    if (sent < 0 && errno == EINTR) continue;
    // These errors mean that sendfile cannot serve this pair of descriptors, for instance an
    // output opened with O_APPEND. The copy goes on at `from`, so bytes already sent are not
    // repeated.
    if (sent < 0 && (errno == EINVAL || errno == ENOSYS))
      return copyByReading(waiting, output, from);
    if (sent < 0) return errno;
    if (sent == 0) break;
  }
  return 0;
#else
  return copyByReading(waiting, output, from);
#endif
}

}  // namespace unitnames
