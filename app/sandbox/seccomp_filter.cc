// Loads the seccomp program of the map reader, compiled at build time from
// its allow-list (seccomp_allow_list.cc, seccomp_program.h).

#include "app/sandbox/seccomp_filter.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "app/platform/system_error.h"
#include "app/sandbox/seccomp_program.h"

namespace unitnames {

bool seccompAvailable() {
  std::uint32_t action = SECCOMP_RET_KILL_PROCESS;
  return syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0;
}

Status loadSandboxFilter(bool writing, int requestSocket) {
  const SeccompProgram& compiled = writing ? kWritingProgram : kReadingProgram;
  std::vector<sock_filter> program(compiled.instructions, compiled.instructions + compiled.length);
  const std::size_t socketAt = compiled.requestSocketInstruction;
  const std::size_t processAt = compiled.processIdInstruction;
  // The run's own values, each into the one comparison that stands for it.
  if (socketAt >= program.size() || processAt >= program.size() ||
      !comparesWith(program[socketAt], kRequestSocketPlaceholder) ||
      !comparesWith(program[processAt], kProcessIdPlaceholder) || requestSocket < 0) {
    return Status::error("cannot set up the seccomp filter");
  }
  program[socketAt].k = static_cast<std::uint32_t>(requestSocket);
  program[processAt].k = static_cast<std::uint32_t>(getpid());
  const sock_fprog loaded{static_cast<unsigned short>(program.size()), program.data()};
  if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &loaded) != 0) {
    return Status::error("cannot load the seccomp filter: " + errnoWords(errno));
  }
  return Status::ok();
}

}  // namespace unitnames
