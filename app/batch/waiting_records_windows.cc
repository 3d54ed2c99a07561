// The records that wait on Windows: in a temporary file that goes with its
// last handle, given to the map's own process as its standard output.

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "app/batch/waiting_records.h"
#include "app/platform/temporary_file.h"

namespace unitnames {

namespace {

constexpr unsigned kChunk = 256 * 1024;

// Writes all of `bytes` to `output`; 0, or the errno of the write that
// failed.
int writeWhole(int output, const char* bytes, long count) {
  for (long done = 0; done < count;) {
    const int written = _write(output, bytes + done, static_cast<unsigned>(count - done));
    if (written <= 0) return written < 0 ? errno : EIO;
    done += written;
  }
  return 0;
}

}  // namespace

UniqueFd makeWaitingFile() { return makeTemporaryFile(); }

int copyWaitingFile(int waiting, int output) {
  // The bytes as the map's run wrote them, past the C library's text mode:
  // a text report's line ends are CR LF already.
  const int mode = _setmode(output, _O_BINARY);
  if (mode < 0) return errno;
  std::vector<char> buffer(kChunk);
  int error = 0;
  for (unsigned long long from = 0; error == 0;) {
    const long read = readAt(waiting, from, buffer.data(), kChunk);
    if (read <= 0) {
      error = read < 0 ? EIO : 0;
      break;
    }
    from += static_cast<unsigned long long>(read);
    error = writeWhole(output, buffer.data(), read);
  }
  _setmode(output, mode);
  return error;
}

std::uint64_t countRecordEnds(int waiting, char recordEnd) {
  std::vector<char> buffer(kChunk);
  std::uint64_t records = 0;
  for (unsigned long long from = 0;;) {
    const long read = readAt(waiting, from, buffer.data(), kChunk);
    if (read <= 0) return records;
    records +=
        static_cast<std::uint64_t>(std::count(buffer.data(), buffer.data() + read, recordEnd));
    from += static_cast<unsigned long long>(read);
  }
}

}  // namespace unitnames
