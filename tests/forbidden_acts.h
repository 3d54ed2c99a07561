#ifndef UNITNAMES_TESTS_FORBIDDEN_ACTS_H_
#define UNITNAMES_TESTS_FORBIDDEN_ACTS_H_

// The acts that the process which reads a map must not be able to do, as
// the probes try them from inside it (tests/sandbox_probe.cc in a worker of
// its own, tests/forbidden_act_preload.cc inside unitnames where the map is
// read). They aim at the current directory, which the tests set up as a
// scene (tests/act_scene.h).

#include <optional>
#include <string>

namespace unitnames::testing {

// Each act, and whether Landlock alone refuses it: the others the seccomp
// filter refuses too (listing: Landlock refuses to open the directory, and
// the filter to read it).
struct ForbiddenAct {
  const char* name;
  bool landlockAlone;
};

inline constexpr ForbiddenAct kForbiddenActs[] = {
    {"read-beside", true},
    {"read-passwd", true},
    {"write-map", false},
    {"create-in-report-directory", false},
    {"create-in-tmp", false},
    {"write-existing", false},
    {"list-directory", false},
    {"fork-exec", false},
    {"connect-tcp", false},
    {"connect-unix", false},
    {"signal-parent", false},
    {"signal-parent-thread", false},
    // Opening read-write, as the writer of a new map opens its own file.
    {"rewrite-map", false},
    {"rewrite-existing", false},
};

// The files of the scene, in the current directory of the act.
inline constexpr char kBesideFile[] = "beside.txt";      // read by read-beside
inline constexpr char kExistingFile[] = "existing.txt";  // opened for writing by write-existing
inline constexpr char kCreatedFile[] = "created.txt";    // made by create-in-report-directory

// What an act aims at beyond the scene's files.
struct ActTargets {
  std::string mapFile;   // a file of the map, opened for writing by write-map
  std::string argument;  // connect-tcp: the listener's port; connect-unix: its path
};

// Tries the act `name`: "allowed" when it succeeded, "refused: <why>" when
// it failed (errno's text); nothing when there is no act of that name.
std::optional<std::string> tryForbiddenAct(const std::string& name, const ActTargets& targets);

}  // namespace unitnames::testing

#endif  // UNITNAMES_TESTS_FORBIDDEN_ACTS_H_
