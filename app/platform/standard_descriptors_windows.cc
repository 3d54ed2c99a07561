#include <io.h>

#include <cstdint>

#include "app/platform/standard_descriptors.h"

namespace unitnames {

ClosedStandardDescriptors fillClosedStandardDescriptors() {
  // -1: no handle; -2: the descriptor has no stream (a program without a
  // console or redirection).
  const auto closed = [](int fd) { return _get_osfhandle(fd) < 0; };
  return {closed(0), closed(1), closed(2)};
}

}  // namespace unitnames
