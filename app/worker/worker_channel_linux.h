#ifndef UNITNAMES_APP_WORKER_WORKER_CHANNEL_LINUX_H_
#define UNITNAMES_APP_WORKER_WORKER_CHANNEL_LINUX_H_

// What the worker process on Linux and its parent (monitor_linux.cc) share:
// the socket pair between them, whose messages are the protocol's
// (monitor_protocol_linux.h). The worker runs its side (worker_linux.cc);
// the parent opens the report for it and hands it the descriptor
// (SCM_RIGHTS), so that no report byte passes the parent.

#include <unistd.h>

#include "app/worker/worker.h"

namespace unitnames {

// The worker's ends of what joins it to the parent.
struct WorkerChannel {
  int socket = -1;
  int errorPipe = -1;  // the pipe to the parent that becomes stderr (error_relay_linux.h)
};

// The worker process from its start: closes what it must not have, enters
// the sandbox of `plan` and runs `work`; ends with its exit status. `parent`
// is the process that forked it.
[[noreturn]] void runInWorker(const WorkerPlan& plan, const WorkFunction& work,
                              const WorkerChannel& channel, pid_t parent);

}  // namespace unitnames

#endif  // UNITNAMES_APP_WORKER_WORKER_CHANNEL_LINUX_H_
