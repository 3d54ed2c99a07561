// The sandbox on Linux: Landlock for the files, seccomp for everything else.

#include <sys/prctl.h>

#include <cerrno>
#include <system_error>

#include "app/sandbox/landlock.h"
#include "app/sandbox/sandbox.h"
#include "app/sandbox/seccomp_filter.h"

namespace unitnames {

SandboxSupport sandboxSupport() {
  SandboxSupport support;
  support.landlockAbi = landlockAbi();
  support.seccomp = seccompAvailable();
  return support;
}

std::string describeSandbox() {
  const SandboxSupport support = sandboxSupport();
  const std::string landlock = "landlock ABI " + std::to_string(support.landlockAbi);
  if (support.landlockAbi > 0 && support.seccomp) return "sandbox: " + landlock + ", seccomp";
  if (support.seccomp) return "sandbox: seccomp only (no landlock in this kernel)";
  if (support.landlockAbi > 0) return "sandbox: " + landlock + " only (no seccomp in this kernel)";
  return "sandbox: none (no landlock or seccomp in this kernel)";
}

Status enterSandbox(const std::vector<std::string>& readablePaths, int requestSocket) {
  // Landlock needs it, and neither part may be undone by running a
  // set-user-ID program.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return Status::error("cannot set no_new_privs: " + std::generic_category().message(errno));
  }
  const SandboxSupport support = sandboxSupport();
  if (support.landlockAbi > 0) {
    Status restricted = restrictToReading(support.landlockAbi, readablePaths);
    if (!restricted.isOk()) return restricted;
  }
  // Last: the filter forbids the calls that set up Landlock.
  if (support.seccomp) return loadReadingFilter(requestSocket);
  return Status::ok();
}

}  // namespace unitnames
