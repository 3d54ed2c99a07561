/*
 * Hands out the paths of the maps one at a time from one of two sources, told apart by whether
 * listPath_ is empty. Operands are moved out of their vector in order; a list is read piece by
 * piece into pending_, where taken_ marks the first byte not handed out. For a list the caller
 * takes paths with next() until none comes, then, unless ended(), waits on the descriptor and
 * calls fill().
 */
#include "app/batch/map_list.h"

#include <cerrno>
#include <utility>

#include "app/map/archive_errors.h"
#include "app/platform/opened_file.h"
#include "app/platform/system_error.h"

namespace unitnames {

namespace {

constexpr unsigned kReadBytes = 64 * 1024;

}  // namespace

MapList::MapList(std::vector<std::string> operands) : operands_(std::move(operands)) {}

MapList::MapList(UniqueFd list, std::string listPath)
    : list_(std::move(list)), listPath_(std::move(listPath)), listEnded_(false) {}

std::optional<std::string> MapList::next() {
  if (listPath_.empty()) {
    if (nextOperand_ == operands_.size()) return std::nullopt;
    return std::move(operands_[nextOperand_++]);
  }
  const std::size_t end = pending_.find('\0', taken_);
  // With "a", a zero byte and "b" pending and taken_ at 0, end is 1: "a" is returned and taken_
  // becomes 2. Two zero bytes in a row give an empty path, returned like any other.
  if (end != std::string::npos) {
    std::string path = pending_.substr(taken_, end - taken_);
    taken_ = end + 1;
    return path;
  }
  // Bytes without a zero byte are a path only once the list has ended; until then the rest of the
  // path may still come.
  if (listEnded_ && taken_ < pending_.size()) {
    std::string path = pending_.substr(taken_);
    taken_ = pending_.size();
    return path;
  }
  return std::nullopt;
}

bool MapList::ended() const {
  if (listPath_.empty()) return nextOperand_ == operands_.size();
  return listEnded_ && taken_ == pending_.size();
}

Status MapList::fill() {
  if (listEnded_) return Status::ok();
  char bytes[kReadBytes];
  const long read = readSome(list_.get(), bytes, sizeof(bytes));
  if (read < 0) {
    // Nothing yet from a list opened without blocking: the caller waits.
    if (errno == EINTR || errno == EAGAIN) return Status::ok();
    // Kept before the descriptor is closed, since closing may change errno.
    const int error = errno;
    listEnded_ = true;
    list_.reset();
    return Status::error("cannot read the list of maps: " + errnoWords(error));
  }
  if (read == 0) {
    listEnded_ = true;
    list_.reset();
    return Status::ok();
  }
  // The taken bytes are dropped here, once a read, and not in next(), which would move the
  // remaining bytes for every path.
  pending_.erase(0, taken_);
  taken_ = 0;
  pending_.append(bytes, static_cast<std::size_t>(read));
  return Status::ok();
}

Status openListOfMaps(const std::string& listPath, UniqueFd* list) {
  if (listPath == "-") {
    list->reset(duplicateDescriptor(0));
  } else {
    OpenedFile file;
    if (const unsigned long error = openForReading(listPath, &file); error != 0) {
      return Status::error("cannot open the list of maps: " + describeSystemError(error));
    }
    *list = std::move(file.descriptor);
  }
  if (!list->valid()) return Status::error("cannot open the list of maps: " + errnoWords(errno));
  // A zero byte or CR LF in the list is a path's, never a text stream's.
  setBinaryMode(list->get());
  return Status::ok();
}

std::optional<std::size_t> MapList::total() const {
  if (!listPath_.empty()) return std::nullopt;
  return operands_.size();
}

}  // namespace unitnames
