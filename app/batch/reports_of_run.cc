#include "app/batch/reports_of_run.h"

#include <optional>
#include <vector>

namespace unitnames {

std::vector<ReportsOfRun::Place> ReportsOfRun::placesOf(const std::string& reportPath) {
  std::vector<Place> places;
  if (const std::optional<FileIdentity> file = identityOfPath(reportPath)) {
    places.push_back({*file, ""});
  }
  const size_t slash = reportPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : reportPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? reportPath : reportPath.substr(slash + 1);
  if (!name.empty() && name != "." && name != "..") {
    if (const std::optional<FileIdentity> inside = identityOfPath(folder)) {
      places.push_back({*inside, name});
    }
  }
  // Neither the file nor its folder: the path alone tells it apart.
  if (places.empty()) places.push_back({FileIdentity{}, std::string(1, '\0') + reportPath});
  return places;
}

bool ReportsOfRun::take(const std::string& reportPath, const std::string& mapPath,
                        std::string* earlierMap) {
  // Both places where the file is there: an earlier map may have taken it
  // by its name before it was made.
  std::vector<Place> places = placesOf(reportPath);
  for (const Place& place : places) {
    const auto [first, last] = taken_.equal_range(std::make_pair(place.identity.inode, place.name));
    for (auto it = first; it != last; ++it) {
      if (it->second.first.identity == place.identity) {
        *earlierMap = it->second.second;
        return false;
      }
    }
  }
  for (Place& place : places) {
    const auto key = std::make_pair(place.identity.inode, place.name);
    taken_.emplace(key, std::make_pair(std::move(place), mapPath));
  }
  return true;
}

}  // namespace unitnames
