// The report on Windows: a text report gets CR LF line ends from the C
// library, a binary one its bytes as they are.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "app/platform/native_path.h"
#include "app/report/report_file.h"

namespace unitnames {

int duplicateStandardOutput(bool binary) {
  if (binary) _setmode(1, _O_BINARY);
  return _dup(1);
}

int createReportFile(const std::string& path, bool binary) {
  return _wopen(nativePath(path).c_str(),
                O_WRONLY | O_CREAT | O_TRUNC | (binary ? _O_BINARY : _O_TEXT),
                _S_IREAD | _S_IWRITE);
}

}  // namespace unitnames
