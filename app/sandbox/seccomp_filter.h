#ifndef UNITNAMES_APP_SANDBOX_SECCOMP_FILTER_H_
#define UNITNAMES_APP_SANDBOX_SECCOMP_FILTER_H_

#include "app/base/status.h"

namespace unitnames {

// Whether the kernel can load a seccomp filter that ends the whole process.
bool seccompAvailable();

// Loads, for good, a seccomp filter that allows this process only the system
// calls that reading a map needs: reading and seeking files, opening them
// read only, allocating and freeing memory, signal handling and abort() on
// itself, writing to the descriptors it holds, receiving a descriptor on
// `requestSocket`, and ending. Any other system call ends the process with
// SIGSYS. Which files can be opened is Landlock's part (landlock.h).
// `writing`: the new map's writer, which may also open a file read-write
// (never creating or truncating it), write at an offset and set a file's
// size: Landlock lets it do so to one file alone.
Status loadSandboxFilter(bool writing, int requestSocket);

}  // namespace unitnames

#endif  // UNITNAMES_APP_SANDBOX_SECCOMP_FILTER_H_
