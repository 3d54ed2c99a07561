#ifndef UNITNAMES_APP_PLATFORM_PROCESSORS_H_
#define UNITNAMES_APP_PLATFORM_PROCESSORS_H_

namespace unitnames {

// How many processors this process may run on (its affinity on Linux); at
// least 1.
unsigned usableProcessors();

}  // namespace unitnames

#endif  // UNITNAMES_APP_PLATFORM_PROCESSORS_H_
