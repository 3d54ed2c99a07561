/*
 * Builds a report's path by putting the map's path in place of each "{}"; the search runs over the
 * template alone, so a "{}" inside the map's path stays as it is.
 */
#include "app/batch/report_template.h"

namespace unitnames {

std::string reportPathFor(const std::string& reportTemplate, const std::string& mapPath) {
  std::string map = mapPath;
  while (map.size() > 1 && map.back() == '/') map.pop_back();
  std::string path;
  size_t from = 0;
  for (size_t at = reportTemplate.find("{}"); at != std::string::npos;
       at = reportTemplate.find("{}", from)) {
    path.append(reportTemplate, from, at - from);
    path.append(map);
    from = at + 2;
  }
  path.append(reportTemplate, from, std::string::npos);
  return path;
}

}  // namespace unitnames
