// The report under WebAssembly: files through emscripten, and standard
// output descriptor 1 itself, which cannot be duplicated there; under Node
// each write to it is one write of the bytes to Node's own descriptor 1.

#include <fcntl.h>
#include <unistd.h>

#include "app/report/report_file.h"

namespace unitnames {

int duplicateStandardOutput(bool /*binary*/) { return STDOUT_FILENO; }

int createReportFile(const std::string& path, bool /*binary*/) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
}

}  // namespace unitnames
