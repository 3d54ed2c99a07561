#ifndef UNITNAMES_APP_BATCH_WAITING_RECORDS_H_
#define UNITNAMES_APP_BATCH_WAITING_RECORDS_H_

// The records of a map that is read before its turn in the one report of
// many maps: they wait in an anonymous temporary file, not in memory, so
// that memory stays flat whatever the maps, and are copied into the report
// in the maps' order.

#include <cstdint>

#include "app/platform/descriptor.h"

namespace unitnames {

// A temporary file that no path leads to, open for reading and writing, in
// $TMPDIR (or /tmp); invalid where none can be made (the map then waits for
// its turn to write the report itself).
UniqueFd makeWaitingFile();

// Appends the whole of `waiting` to `output`, from its first byte; 0, or the
// errno of the write (or read) that failed.
int copyWaitingFile(int waiting, int output);

// How many records `waiting` holds: its bytes `recordEnd`, which end each
// record of the JSON form and of -z, and nothing inside one.
std::uint64_t countRecordEnds(int waiting, char recordEnd);

}  // namespace unitnames

#endif  // UNITNAMES_APP_BATCH_WAITING_RECORDS_H_
