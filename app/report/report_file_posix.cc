// The report on POSIX systems: the bytes go to the file as they are.

#include <fcntl.h>
#include <unistd.h>

#include "app/report/report_file.h"

namespace unitnames {

int duplicateStandardOutput(bool /*binary*/) { return fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0); }

int createReportFile(const std::string& path, bool /*binary*/) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
}

}  // namespace unitnames
