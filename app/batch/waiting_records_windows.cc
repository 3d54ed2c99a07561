// Windows reads the maps of a run one after another, each in its turn: no
// map's records ever wait.

#include <cerrno>

#include "app/batch/waiting_records.h"

namespace unitnames {

UniqueFd makeWaitingFile() { return UniqueFd(); }

int copyWaitingFile(int, int) { return ENOSYS; }

std::uint64_t countRecordEnds(int, char) { return 0; }

}  // namespace unitnames
