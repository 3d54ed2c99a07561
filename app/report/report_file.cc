#include "app/report/report_file.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "app/platform/system_error.h"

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

Status createReport(const std::string& path, bool binary, UniqueFd* report) {
  const int fd = path == kStandardOutputPath ? duplicateStandardOutput(binary)
                                             : createReportFile(path, binary);
  if (fd < 0) return Status::error(errorText(errno));
  report->reset(fd);
  return Status::ok();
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
