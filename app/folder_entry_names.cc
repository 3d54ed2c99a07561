#include "app/folder_entry_names.h"

namespace unitnames {

namespace {

bool equalIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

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
  if (!candidates.empty()) *found = candidates[0];
  return Status::ok();
}

}  // namespace unitnames
