// Under WebAssembly there is no sandbox of the program's own: in a browser the
// map is read inside the browser's, and under Node with the rights of Node.

#include "app/sandbox/sandbox.h"

namespace unitnames {

SandboxSupport sandboxSupport() { return {}; }

std::string describeSandbox() { return "sandbox: none (WebAssembly under Node)"; }

Status enterSandbox(const std::vector<int>&, int, int) { return Status::ok(); }

}  // namespace unitnames
