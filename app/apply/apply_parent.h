#ifndef UNITNAMES_APP_APPLY_APPLY_PARENT_H_
#define UNITNAMES_APP_APPLY_APPLY_PARENT_H_

// The parent's side of --apply: runs in the process that the program starts
// in, which reads the translations, opens the map, copies it into the new
// map's file beside NEW, and leaves what touches the map's bytes to the
// worker (apply_worker.h). Only once the worker says that the new map has
// passed every check is it put at NEW.

#include <string>

namespace unitnames {

// What --apply is asked to do, as the user named it.
struct ApplyRequest {
  std::string mapPath;
  std::string translationsPath;  // "-": standard input
  std::string newMapPath;
  bool sandbox = true;  // false: --no-sandbox
};

// Makes the new map at `newMapPath` of the map at `mapPath` and the
// translations at `translationsPath`; returns the exit status
// (app/base/exit_status.h). Every failure is one line on stderr, and leaves
// NEW as it was and no file of the run behind.
int runApply(const ApplyRequest& request);

}  // namespace unitnames

#endif  // UNITNAMES_APP_APPLY_APPLY_PARENT_H_
