// The sandbox on Linux: Landlock for the files, seccomp for everything else.

#include "app/base/run_clock.h"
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
  // With ABI 0 this text is built but goes unused: the returns that take it need Landlock.
  const std::string landlock = "landlock ABI " + std::to_string(support.landlockAbi);
  if (support.landlockAbi > 0 && support.seccomp) return "sandbox: " + landlock + ", seccomp";
  if (!support.any()) return "sandbox: none (no landlock or seccomp in this kernel)";
  // Both and neither are dealt with above, so exactly one part is left here.
  if (support.seccomp) return "sandbox: seccomp only (no landlock in this kernel)";
  return "sandbox: " + landlock + " only (no seccomp in this kernel)";
}

Status enterSandbox(const std::vector<int>& readableFiles, int requestSocket, int writableFile) {
  const SandboxSupport support = sandboxSupport();
  if (support.landlockAbi > 0) {
    // A failure ends the call before the filter is loaded; a kernel with ABI 0 skips this step and
    // goes on to seccomp.
    Status restricted = restrictToReading(support.landlockAbi, readableFiles, writableFile);
    if (!restricted.isOk()) return restricted;
  }
  markRunClock(RunClock::kLandlockEntered);
  // Last: the filter forbids the calls that set up Landlock.
  if (support.seccomp) {
    // A `writableFile` of -1 gives false here, 0 or more gives true.
    Status loaded = loadSandboxFilter(writableFile >= 0, requestSocket);
    // Runs with the filter already in force if loading succeeded, so it can make only calls that
    // the filter allows.
    markRunClock(RunClock::kSeccompEntered);
    return loaded;
  }
  // Reached without seccomp, whether or not Landlock was entered.
  return Status::ok();
}

}  // namespace unitnames
