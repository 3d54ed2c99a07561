#ifndef UNITNAMES_APP_APPLY_TEMPORARY_NAME_H_
#define UNITNAMES_APP_APPLY_TEMPORARY_NAME_H_

#include <string>

namespace unitnames {

// A name beside `name` for a new map's file or folder while it is made:
// hidden, telling what it is, and one that no one else is likely to have
// taken: ".<name>.<16 hex digits>.tmp".
std::string temporaryNameBeside(const std::string& name);

}  // namespace unitnames

#endif  // UNITNAMES_APP_APPLY_TEMPORARY_NAME_H_
