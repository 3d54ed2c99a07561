// Where there is no sandbox: the map is read in process, under the read guard.

#include "app/sandbox/sandbox.h"

namespace unitnames {

SandboxSupport sandboxSupport() { return {}; }

std::string describeSandbox() { return "sandbox: none on this system"; }

Status enterSandbox(const std::vector<int>&, int, int) { return Status::ok(); }

}  // namespace unitnames
