#ifndef UNITNAMES_APP_REPORT_REPORT_FILE_H_
#define UNITNAMES_APP_REPORT_REPORT_FILE_H_

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/base/status.h"
#include "app/platform/descriptor.h"
#include "app/platform/file_identity.h"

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

// What stands in the way of a report.
enum class ReportRefusal {
  kNone,
  kMapFile,     // the file, or standard output, is one of the map's files
  kMapArchive,  // an existing file that the archive library would open as a map
};

// A report path checked before the map is read, so that a refusal comes
// before a long read: what `path` ("-": standard output) leads to now. For
// kMapFile, `*mapFile` is the index in `mapFiles` of the file it is.
ReportRefusal refusalOfReportPath(const std::string& path,
                                  const std::vector<FileIdentity>& mapFiles, size_t* mapFile);

// The report as it was opened for the walk, decided on the opened file: its
// descriptor, or why not (`refusal`, else `status` with the system's words).
struct ReportOpening {
  UniqueFd descriptor;
  ReportRefusal refusal = ReportRefusal::kNone;
  size_t mapFile = 0;
  Status status = Status::ok();
};

// Opens the report at `path` for writing, creating it where there is none,
// or for the path "-" takes a copy of standard output; then refuses it as
// refusalOfReportPath() does, on the file that was opened, before a byte of
// it changes. Only then is a regular file truncated; anything else (a named
// pipe, a device, standard output) is written as it is. `binary` keeps line
// feeds from being turned into CR LF where the platform would do that for a
// text file.
ReportOpening openReport(const std::string& path, bool binary,
                         const std::vector<FileIdentity>& mapFiles);

// The system's half of openReport (report_file_posix.cc,
// report_file_windows.cc), each a descriptor, or -1 with errno set: a copy
// of standard output; the file at `path` opened for writing, not truncated;
// the file at `path` opened again for reading, sharing everything.
int duplicateStandardOutput(bool binary);
int openReportFile(const std::string& path, bool binary);
int openToReadAgain(const std::string& path);
// Whether `fd` is a regular file; its truncation to nothing (0 or -1 with
// errno set).
bool isRegularFile(int fd);
int truncateToNothing(int fd);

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
