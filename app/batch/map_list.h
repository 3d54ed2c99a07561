#ifndef UNITNAMES_APP_BATCH_MAP_LIST_H_
#define UNITNAMES_APP_BATCH_MAP_LIST_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/base/status.h"
#include "app/platform/descriptor.h"

namespace unitnames {

// The maps of a run of many, in their order: the operands, or the paths of
// a list read as they arrive (--files0-from), each ended by a zero byte, as
// GNU du and wc take them; a last path without its zero byte counts too.
// Only the paths not yet taken are held, so that a list of any length takes
// no more memory than its longest path.
class MapList {
 public:
  explicit MapList(std::vector<std::string> operands);
  // `list`: open for reading; `listPath` names it in messages.
  MapList(UniqueFd list, std::string listPath);

  // The next path, if one has come whole; none until more is read (fill()),
  // or at the end.
  std::optional<std::string> next();
  // Whether every path has been taken.
  bool ended() const;
  // The list's descriptor to wait on before fill(); -1 for operands.
  int descriptor() const { return list_.get(); }
  // Reads what has come of the list, once. A failure ends the list; its
  // message follows "unitnames: <listPath>: ".
  Status fill();
  // How many maps there are, while it is known (operands).
  std::optional<std::size_t> total() const;
  const std::string& listPath() const { return listPath_; }

 private:
  std::vector<std::string> operands_;
  std::size_t nextOperand_ = 0;
  UniqueFd list_;
  std::string listPath_;
  std::string pending_;    // what has come of the list and is not yet taken,
  std::size_t taken_ = 0;  // from here on
  bool listEnded_ = true;
};

// Opens the list of maps at `listPath` ("-": a copy of standard input), in
// binary mode where the system has another, into `*list`.
Status openListOfMaps(const std::string& listPath, UniqueFd* list);

}  // namespace unitnames

#endif  // UNITNAMES_APP_BATCH_MAP_LIST_H_
