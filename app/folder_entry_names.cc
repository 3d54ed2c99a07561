/*
 * Picks a folder's file for a map entry in one pass: an exact name wins at once, even after
 * several that differ in case.
 */
#include "app/folder_entry_names.h"

#include "app/ascii_case.h"

namespace unitnames {

Status findFolderEntry(const std::vector<std::string>& names, const std::string& entry,
                       std::optional<std::string>* found) {
  std::vector<std::string> candidates;
  for (const std::string& name : names) {
    if (name == entry) {
      *found = name;
      return Status::ok();
    }
    if (equalIgnoringAsciiCase(name, entry)) candidates.push_back(name);
  }
  if (candidates.size() > 1) {
    return Status::error("cannot open " + entry + ": both " + candidates[0] + " and " +
                         candidates[1] + " match it, in other letter case");
  }
  // With no candidate `*found` is not touched, so it must come in empty to mean none.
  if (!candidates.empty()) *found = candidates[0];
  return Status::ok();
}

}  // namespace unitnames
