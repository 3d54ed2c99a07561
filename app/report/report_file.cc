#include "app/report/report_file.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "app/platform/opened_file.h"
#include "app/platform/system_error.h"
#include "app/report/archive_search.h"

namespace unitnames {

namespace {

std::string errorText(int error) { return error == 0 ? "write failed" : errnoWords(error); }

}  // namespace

std::streamsize DescriptorBuffer::xsputn(const char* bytes, std::streamsize count) {
  std::streamsize written = 0;
  while (written < count && error_ == 0) {
    const auto chunk = static_cast<unsigned>(std::min<std::streamsize>(count - written, 1 << 30));
    const long result = writeSome(fd_, bytes + written, chunk);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) {
      error_ = result < 0 ? errno : ENOSPC;
      break;
    }
    written += result;
  }
  return written;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type byte) {
  if (traits_type::eq_int_type(byte, traits_type::eof())) return traits_type::not_eof(byte);
  const char one = traits_type::to_char_type(byte);
  return xsputn(&one, 1) == 1 ? byte : traits_type::eof();
}

namespace {

// Which of the map's files `identity` is, if any.
bool findMapFile(const std::optional<FileIdentity>& identity,
                 const std::vector<FileIdentity>& mapFiles, size_t* mapFile) {
  if (!identity) return false;
  const auto found = std::find(mapFiles.begin(), mapFiles.end(), *identity);
  *mapFile = static_cast<size_t>(found - mapFiles.begin());
  return found != mapFiles.end();
}

enum class Head { kOther, kMapArchive, kChanged };

// Whether the file with `identity`, which `path` led to, is one that the
// archive library would open as a map: read through a descriptor of its own,
// checked to be that file. Only a regular file is read: what a named pipe or
// a device holds is no map, and reading it would take what its writer sent.
// A file that cannot be read is taken for another (a map is readable);
// kChanged when `path` no longer leads to that file.
Head headOfFile(const std::string& path, const std::optional<FileIdentity>& identity) {
  const UniqueFd again(openToReadAgain(path));
  if (!again.valid() || !identity) return Head::kOther;
  if (!(identityOfDescriptor(again.get()) == identity)) return Head::kChanged;
  if (!isRegularFile(again.get())) return Head::kOther;
  return fileHoldsArchiveHeader(again.get()) ? Head::kMapArchive : Head::kOther;
}

}  // namespace

ReportRefusal refusalOfReportPath(const std::string& path,
                                  const std::vector<FileIdentity>& mapFiles, size_t* mapFile) {
  if (path == kStandardOutputPath) {
    return findMapFile(identityOfDescriptor(1), mapFiles, mapFile) ? ReportRefusal::kMapFile
                                                                   : ReportRefusal::kNone;
  }
  const std::optional<FileIdentity> identity = identityOfPath(path);
  if (findMapFile(identity, mapFiles, mapFile)) return ReportRefusal::kMapFile;
  return headOfFile(path, identity) == Head::kMapArchive ? ReportRefusal::kMapArchive
                                                         : ReportRefusal::kNone;
}

ReportOpening openReport(const std::string& path, bool binary,
                         const std::vector<FileIdentity>& mapFiles) {
  ReportOpening opening;
  const bool standardOutput = path == kStandardOutputPath;
  UniqueFd fd(standardOutput ? duplicateStandardOutput(binary) : openReportFile(path, binary));
  if (!fd.valid()) {
    const int error = errno;
    // Where the map is held against writing (Windows), a report path that
    // was made to lead to it fails to open: say why.
    if (!standardOutput && findMapFile(identityOfPath(path), mapFiles, &opening.mapFile)) {
      opening.refusal = ReportRefusal::kMapFile;
      return opening;
    }
    opening.status = Status::error(errorText(error));
    return opening;
  }
  const std::optional<FileIdentity> identity = identityOfDescriptor(fd.get());
  if (findMapFile(identity, mapFiles, &opening.mapFile)) {
    opening.refusal = ReportRefusal::kMapFile;
    return opening;
  }
  if (!standardOutput && isRegularFile(fd.get())) {
    const Head head = headOfFile(path, identity);
    if (head == Head::kMapArchive) {
      opening.refusal = ReportRefusal::kMapArchive;
      return opening;
    }
    if (head == Head::kChanged) {
      opening.status = Status::error("replaced by another file while it was opened");
      return opening;
    }
    if (truncateToNothing(fd.get()) != 0) {
      opening.status = Status::error(errorText(errno));
      return opening;
    }
  }
  opening.descriptor = std::move(fd);
  return opening;
}

ReportFile::ReportFile(std::string path, UniqueFd fd)
    : path_(std::move(path)), fd_(std::move(fd)), buffer_(fd_.get()), stream_(&buffer_) {}

std::string ReportFile::writeError() const { return errorText(buffer_.error()); }

Status ReportFile::close() {
  const int fd = fd_.release();
  if (closeDescriptor(fd) != 0 && errno != EINTR) return Status::error(errorText(errno));
  return Status::ok();
}

}  // namespace unitnames
