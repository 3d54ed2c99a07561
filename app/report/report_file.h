#ifndef UNITNAMES_APP_REPORT_REPORT_FILE_H_
#define UNITNAMES_APP_REPORT_REPORT_FILE_H_

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "app/base/status.h"
#include "app/platform/descriptor.h"

namespace unitnames {

// The report path that stands for standard output.
inline constexpr char kStandardOutputPath[] = "-";

// Writes straight through to a descriptor, keeping nothing back: the walk
// hands it whole lines, so each becomes one write. Remembers the error of the
// first write that failed.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd) {}
  int error() const { return error_; }

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int_type overflow(int_type byte) override;

 private:
  int fd_;
  int error_ = 0;
};

// Creates the report at `path` (truncating a file there), or for the path
// "-" takes a copy of standard output. `binary` keeps line feeds from being
// turned into CR LF where the platform would do that for a text file. On
// failure the message is why, for "unitnames: <path>: ".
Status createReport(const std::string& path, bool binary, UniqueFd* report);

// The system's half of createReport (report_file_posix.cc,
// report_file_windows.cc): a descriptor, or -1 with errno set.
int duplicateStandardOutput(bool binary);
int createReportFile(const std::string& path, bool binary);

// The report as the walk writes it: a stream straight through to the
// descriptor. Messages name it as the user did, "out.txt" or FILE.
class ReportFile {
 public:
  ReportFile(std::string path, UniqueFd fd);
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  std::ostream& stream() { return stream_; }
  // What the last failed write met, as a message for "unitnames: <path>: ".
  std::string writeError() const;
  // Closes the descriptor; an error of the close is the last write's.
  Status close();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  UniqueFd fd_;
  DescriptorBuffer buffer_;
  std::ostream stream_;
};

}  // namespace unitnames

#endif  // UNITNAMES_APP_REPORT_REPORT_FILE_H_
