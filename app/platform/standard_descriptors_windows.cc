#include <io.h>

#include "app/platform/standard_descriptors.h"

namespace unitnames {

ClosedStandardDescriptors fillClosedStandardDescriptors() {
  // A descriptor that cannot be copied is as good as closed: the C library
  // has none, or no handle behind it.
  const auto closed = [](int fd) {
    const int copy = _dup(fd);
    if (copy < 0) return true;
    _close(copy);
    return false;
  };
  return {closed(0), closed(1), closed(2)};
}

}  // namespace unitnames
