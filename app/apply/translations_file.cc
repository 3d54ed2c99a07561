/*
 * Gathers a descriptor's bytes in steps of up to 64 KiB until a read gives none.
 */
#include "app/apply/translations_file.h"

#include <cerrno>

#include "app/platform/descriptor.h"
#include "app/platform/system_error.h"

namespace unitnames {

Status readAllOf(int fd, std::string* bytes) {
  bytes->clear();
  char buffer[1 << 16];
  for (;;) {
    const long got = readSome(fd, buffer, sizeof buffer);
    // Interrupted by a signal before any byte came, so the read is repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Status::error("cannot read the translations: " + errnoWords(errno));
    if (got == 0) return Status::ok();
    bytes->append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace unitnames
