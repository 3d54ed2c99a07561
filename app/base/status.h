#ifndef UNITNAMES_APP_BASE_STATUS_H_
#define UNITNAMES_APP_BASE_STATUS_H_

#include <string>
#include <utility>

namespace unitnames {

// The result of a step that can fail: ok, or a message that says what failed
// and why, ready to follow "unitnames: <subject>: " on stderr.
class Status {
 public:
  static Status ok() { return {}; }
  static Status error(std::string message) { return Status(std::move(message)); }

  bool isOk() const { return message_.empty(); }
  const std::string& message() const { return message_; }

 private:
  Status() = default;
  explicit Status(std::string message) : message_(std::move(message)) {}

  std::string message_;
};

}  // namespace unitnames

#endif  // UNITNAMES_APP_BASE_STATUS_H_
