#ifndef UNITNAMES_APP_WORKER_MAP_PROCESS_CHANNEL_LINUX_H_
#define UNITNAMES_APP_WORKER_MAP_PROCESS_CHANNEL_LINUX_H_

// What the run's parent and a map process of a run of many say on Linux
// (map_processes_linux.cc), over a stream socket pair: the parent's
// request, a header of two u32 (the bytes of the map's path and of its
// report's path, native order) with the descriptor for the map's records
// beside it (SCM_RIGHTS), then both paths; the map process's answer, the
// map's exit status as one int, once the map's lines are written. Each end
// trusts the other: neither ever touches a map's bytes.

#include "app/worker/map_processes.h"

namespace unitnames {

// Sends a request; false, with errno, when that failed. No SIGPIPE should
// the map process have gone.
bool sendMapRequest(int socket, const MapProcesses::Request& request);

// A map process from its start, past what it closes: runs each map that the
// parent hands it with `runMap`, then answers with its status; ends when the
// parent closes its end.
[[noreturn]] void serveMaps(int socket, const MapProcesses::RunMap& runMap);

}  // namespace unitnames

#endif  // UNITNAMES_APP_WORKER_MAP_PROCESS_CHANNEL_LINUX_H_
