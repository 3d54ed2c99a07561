#include "app/batch/reports_of_run.h"

#include <optional>

namespace unitnames {

ReportsOfRun::Place ReportsOfRun::placeOf(const std::string& reportPath) {
  if (const std::optional<FileIdentity> file = identityOfPath(reportPath)) return {*file, ""};
  const size_t slash = reportPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : reportPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? reportPath : reportPath.substr(slash + 1);
  if (!name.empty() && name != "." && name != "..") {
    if (const std::optional<FileIdentity> inside = identityOfPath(folder)) return {*inside, name};
  }
  // Neither the file nor its folder: the path alone tells it apart.
  return {FileIdentity{}, std::string(1, '\0') + reportPath};
}

bool ReportsOfRun::take(const std::string& reportPath, const std::string& mapPath,
                        std::string* earlierMap) {
  Place place = placeOf(reportPath);
  const auto key = std::make_pair(place.identity.inode, place.name);
  const auto [first, last] = taken_.equal_range(key);
  for (auto it = first; it != last; ++it) {
    if (it->second.first.identity == place.identity) {
      *earlierMap = it->second.second;
      return false;
    }
  }
  taken_.emplace(key, std::make_pair(std::move(place), mapPath));
  return true;
}

}  // namespace unitnames
