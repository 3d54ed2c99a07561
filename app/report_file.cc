/*
 * Opens a report's destination and writes to it unbuffered. The descriptor from createReport goes
 * to a ReportFile, whose stream passes its output to xsputn, single characters by way of overflow.
 * The first failed write is kept in the buffer, where it stops later writes and supplies
 * writeError's text; close reports only its own failure.
 */
#include "app/report_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "app/options.h"
#include "app/platform/native_path.h"

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#define UNITNAMES_WRITE _write
#define UNITNAMES_CLOSE _close
#else
#define UNITNAMES_WRITE ::write
#define UNITNAMES_CLOSE ::close
#endif

namespace unitnames {

namespace {

std::string errorText(int error) {
  return error == 0 ? "write failed" : std::generic_category().message(error);
}

}  // namespace

std::streamsize DescriptorBuffer::xsputn(const char* bytes, std::streamsize count) {
  std::streamsize written = 0;
  while (written < count && error_ == 0) {
    // At most 1 GiB goes into one call, so that the count also fits the int that _write returns.
    const auto chunk = static_cast<unsigned>(std::min<std::streamsize>(count - written, 1 << 30));
    const auto result = UNITNAMES_WRITE(fd_, bytes + written, chunk);
    if (result < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno, so it is recorded as a full disk; retrying it
    // could loop forever.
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
  // The report gets a copy, so closing it leaves descriptor 1 open.
  if (path == kStandardOutputPath) {
#ifdef _WIN32
    if (binary) _setmode(1, _O_BINARY);
    const int copy = _dup(1);
#else
    const int copy = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
#endif
    if (copy < 0) return Status::error(errorText(errno));
    report->reset(copy);
    return Status::ok();
  }
  const int flags = O_WRONLY | O_CREAT | O_TRUNC;
#ifdef _WIN32
  const int fd = _wopen(nativePath(path).c_str(), flags | (binary ? _O_BINARY : _O_TEXT),
                        _S_IREAD | _S_IWRITE);
#else
  (void)binary;  // the bytes are the same either way
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
#endif
  if (fd < 0) return Status::error(errorText(errno));
  report->reset(fd);
  return Status::ok();
}

ReportFile::ReportFile(std::string path, UniqueFd fd)
    : path_(std::move(path)), fd_(std::move(fd)), buffer_(fd_.get()), stream_(&buffer_) {}

std::string ReportFile::writeError() const { return errorText(buffer_.error()); }

Status ReportFile::close() {
  // Ownership is given up before the close, so that the destructor does not close the same number
  // again.
  const int fd = fd_.release();
  if (UNITNAMES_CLOSE(fd) != 0 && errno != EINTR) return Status::error(errorText(errno));
  return Status::ok();
}

}  // namespace unitnames
