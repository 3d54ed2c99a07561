// The records that wait on Windows: in a temporary file that goes with its
// last handle, given to the map's own process as its standard output.

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "app/batch/waiting_records.h"
#include "app/platform/temporary_file.h"

namespace unitnames {

namespace {

constexpr unsigned kChunk = 256 * 1024;

// The errno for a failed WriteFile, as the C library's _write would set it.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    default:
      return EIO;
  }
}

}  // namespace

UniqueFd makeWaitingFile() { return makeTemporaryFile(); }

int copyWaitingFile(int waiting, int output) {
  // The bytes as the map's run wrote them, past the C library's text mode:
  // a text report's line ends are CR LF already.
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C library gives the handle as an intptr_t
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(output));
  std::vector<char> buffer(kChunk);
  for (unsigned long long from = 0;;) {
    const long read = readAt(waiting, from, buffer.data(), kChunk);
    if (read < 0) return EIO;
    if (read == 0) return 0;
    from += static_cast<unsigned long long>(read);
    for (long done = 0; done < read;) {
      DWORD written = 0;
      if (!WriteFile(handle, buffer.data() + done, static_cast<DWORD>(read - done), &written,
                     nullptr)) {
        return errnoOf(GetLastError());
      }
      if (written == 0) return EIO;
      done += static_cast<long>(written);
    }
  }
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
