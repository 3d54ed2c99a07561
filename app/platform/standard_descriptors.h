#ifndef UNITNAMES_APP_PLATFORM_STANDARD_DESCRIPTORS_H_
#define UNITNAMES_APP_PLATFORM_STANDARD_DESCRIPTORS_H_

namespace unitnames {

// Which of the standard descriptors the program was started without.
struct ClosedStandardDescriptors {
  bool input = false;
  bool output = false;
  bool error = false;
};

// Puts /dev/null on each standard descriptor (0, 1, 2) that is closed, so
// that no file the program opens takes its place and is taken for it; says
// which were closed. Where the system hands out no such descriptors to fill
// (Windows), it only says.
ClosedStandardDescriptors fillClosedStandardDescriptors();

}  // namespace unitnames

#endif  // UNITNAMES_APP_PLATFORM_STANDARD_DESCRIPTORS_H_
