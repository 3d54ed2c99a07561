#ifndef UNITNAMES_APP_BATCH_REPORTS_OF_RUN_H_
#define UNITNAMES_APP_BATCH_REPORTS_OF_RUN_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/file_identity.h"

namespace unitnames {

// The reports that a run of many maps has given out, a report per map
// (--each): no two maps may have one file for their report, whatever paths
// lead to it, whether or not it is there yet.
class ReportsOfRun {
 public:
  // Takes the report of `mapPath`; false when it is the report of an earlier
  // map, whose path goes to `*earlierMap`.
  bool take(const std::string& reportPath, const std::string& mapPath, std::string* earlierMap);

 private:
  // A report's places: the file where it is there, and its folder and its
  // name in it; a path whose folder is not there either stands for itself.
  struct Place {
    FileIdentity identity;
    std::string name;
  };
  static std::vector<Place> placesOf(const std::string& reportPath);

  // By inode and name, then checked whole (FileIdentity's ==).
  std::multimap<std::pair<std::uint64_t, std::string>, std::pair<Place, std::string>> taken_;
};

}  // namespace unitnames

#endif  // UNITNAMES_APP_BATCH_REPORTS_OF_RUN_H_
