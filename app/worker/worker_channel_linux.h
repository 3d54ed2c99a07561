#ifndef UNITNAMES_APP_WORKER_WORKER_CHANNEL_LINUX_H_
#define UNITNAMES_APP_WORKER_WORKER_CHANNEL_LINUX_H_

// What the worker process on Linux and its parent (monitor_linux.cc) share:
// the socket pair between them and the messages on it. The worker runs its
// side (worker_linux.cc); the parent opens the report for it and hands it
// the descriptor (SCM_RIGHTS), so that no report byte passes the parent.

#include <sys/socket.h>
#include <unistd.h>

#include "app/worker/worker.h"

namespace unitnames {

// The messages on the socket, one byte each: the worker's request, and the
// parent's answer (the descriptor rides along), or why there is none: the
// report could not be opened (status 1), or it was refused (status 64).
inline constexpr char kAskForReport = 'R';
inline constexpr char kReportFollows = 'D';
inline constexpr char kNoReport = 'N';
inline constexpr char kReportRefused = 'U';

// A one-byte message on the socket with room for one descriptor beside it,
// for the parent to send the report in and the worker to receive it in.
// Its header points into itself, so it is neither copied nor moved.
struct DescriptorMessage {
  explicit DescriptorMessage(char message) : byte(message) {
    header.msg_iov = &content;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
  }
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;

  char byte;
  iovec content{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr header{};
};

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
