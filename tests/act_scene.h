#ifndef UNITNAMES_TESTS_ACT_SCENE_H_
#define UNITNAMES_TESTS_ACT_SCENE_H_

#include <map>
#include <string>

#include "app/platform/descriptor.h"

namespace unitnames::testing {

// The directory that the acts aim at: a file beside the map, an existing
// file, and a TCP and a Unix socket listening, the TCP one on the loopback
// address. Throws when it cannot be set up.
class ActScene {
 public:
  explicit ActScene(std::string directory);

  // The argument that the act `name` takes (ActTargets::argument).
  std::string argumentOf(const std::string& name) const;

  // Remembers the bytes of the file at `path`, which no act may change.
  void watch(const std::string& path);

  // What the acts have changed: "" when nothing, else a description.
  std::string changes() const;

  // Takes away what an allowed act made, for the next act.
  void clearMade() const;

 private:
  std::string directory_;
  UniqueFd tcp_;
  UniqueFd unix_;
  int tcpPort_ = 0;
  std::map<std::string, std::string> watched_;
};

}  // namespace unitnames::testing

#endif  // UNITNAMES_TESTS_ACT_SCENE_H_
