#ifndef UNITNAMES_APP_SANDBOX_SANDBOX_H_
#define UNITNAMES_APP_SANDBOX_SANDBOX_H_

#include <string>
#include <vector>

#include "app/base/status.h"

namespace unitnames {

// The parts of the sandbox that this system offers.
struct SandboxSupport {
  int landlockAbi = 0;   // 0: no Landlock
  bool seccomp = false;  // seccomp filters that end the process

  // Whether there is any sandbox to read a map in.
  bool any() const { return landlockAbi > 0 || seccomp; }
};

SandboxSupport sandboxSupport();

// What the sandbox does on this system, for the second line of --version:
// "sandbox: landlock ABI 7, seccomp", or "sandbox: seccomp only (no landlock
// in this kernel)", and so on.
std::string describeSandbox();

// Enters the sandbox for good: from here this process can read the files
// open at `readableFiles` (and any descriptor it holds), allocate, receive
// descriptors on `requestSocket`, write to its descriptors, and end, and
// nothing else (see landlock.h and seccomp_filter.h). Where the kernel lacks
// a part, the others are entered all the same. The caller has set
// PR_SET_NO_NEW_PRIVS, which Landlock needs and which keeps a set-user-ID
// program from undoing either part.
//
// `writableFile` (-1: none) is the one file that a writer of a new map may
// also open read-write, write at offsets and resize: its temporary file.
Status enterSandbox(const std::vector<int>& readableFiles, int requestSocket,
                    int writableFile = -1);

}  // namespace unitnames

#endif  // UNITNAMES_APP_SANDBOX_SANDBOX_H_
