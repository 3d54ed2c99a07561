#ifndef UNITNAMES_APP_SANDBOX_LANDLOCK_H_
#define UNITNAMES_APP_SANDBOX_LANDLOCK_H_

#include <string>
#include <vector>

#include "app/base/status.h"

namespace unitnames {

// The variable that makes landlockAbi() answer 0, so that the tests can run
// the fallback of a kernel without Landlock on one that has it.
inline constexpr char kPretendNoLandlockVariable[] = "UNITNAMES_TEST_WITHOUT_LANDLOCK";

// The Landlock ABI version that the running kernel offers: 0 when it has no
// Landlock, has it turned off, or kPretendNoLandlockVariable is set.
int landlockAbi();

// Restricts this process and every process it makes, for good, with
// Landlock of ABI `abi` (1 or later): of everything that ABI can forbid (every
// file system right; from ABI 4 binding and connecting TCP sockets; from
// ABI 6 abstract Unix sockets and signals to processes outside), only the
// reading of the files open at `readableFiles` stays allowed, by whatever
// path (/proc/self/fd/N among them). A directory gets no rule, since reading
// beneath it would be allowed by it. The regular file open at
// `writableFile` (-1: none), the new map's, may be read and written too, and
// from ABI 3 truncated. Descriptors opened before keep what they were opened
// for. The caller has set PR_SET_NO_NEW_PRIVS.
Status restrictToReading(int abi, const std::vector<int>& readableFiles, int writableFile = -1);

}  // namespace unitnames

#endif  // UNITNAMES_APP_SANDBOX_LANDLOCK_H_
