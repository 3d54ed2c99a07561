#ifndef UNITNAMES_APP_BASE_EXIT_STATUS_H_
#define UNITNAMES_APP_BASE_EXIT_STATUS_H_

namespace unitnames {

// Exit statuses of a run.
enum ExitStatus : int {
  kExitSuccess = 0,            // the report is complete
  kExitFailure = 1,            // the map could not be read, or the report not written
  kExitUnitDataEndsEarly = 2,  // the report holds the lines before the damage
  kExitUsage = 64,             // the command line is wrong (sysexits.h's EX_USAGE)
};

}  // namespace unitnames

#endif  // UNITNAMES_APP_BASE_EXIT_STATUS_H_
