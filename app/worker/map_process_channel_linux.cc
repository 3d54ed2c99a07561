// What the run's parent and a map process say (map_process_channel_linux.h).

#include "app/worker/map_process_channel_linux.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/base/exit_status.h"
#include "app/platform/descriptor.h"
#include "app/worker/monitor_protocol_linux.h"

namespace unitnames {

namespace {

// The request's header.
struct RequestHeader {
  // Both lengths travel ahead of the paths, which follow with no separator: for "/a.map" and "/r"
  // the header holds 6 and 2, and the next eight bytes are "/a.map/r".
  std::uint32_t mapPathBytes = 0;
  std::uint32_t reportPathBytes = 0;
};

// Sends all of `bytes` on a socket; false, with errno, when that failed.
bool sendWhole(int socket, const char* bytes, std::size_t count) {
  while (count > 0) {
    // With MSG_NOSIGNAL a closed peer shows up as EPIPE here instead of a SIGPIPE that could end
    // the process.
    const ssize_t sent = send(socket, bytes, count, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes += sent;
    count -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Reads exactly `count` bytes; false at the end or a failure before that.
bool readWhole(int fd, char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t got = read(fd, bytes, count);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

// Takes a request; false once the parent has closed its end.
bool takeRequest(int socket, MapProcesses::Request* request, UniqueFd* records) {
  RequestHeader header;
  iovec part{&header, sizeof header};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got = 0;
  do {
    // Asks for the header's size alone, so the paths stay in the socket for readWhole();
    // MSG_WAITALL keeps a header that arrives in pieces from being taken for a closed end.
    got = recvmsg(socket, &message, MSG_WAITALL | MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof header)) return false;
  // A request that brings no descriptor thus ends up with -1, not an earlier one's number.
  records->reset();
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
      records->reset(fd);
    }
  }
  request->mapPath.resize(header.mapPathBytes);
  request->reportPath.resize(header.reportPathBytes);
  if (!readWhole(socket, request->mapPath.data(), request->mapPath.size()) ||
      !readWhole(socket, request->reportPath.data(), request->reportPath.size())) {
    return false;
  }
  // Only lent: `records` stays the owner, and the number is good until serveMaps() resets it.
  request->records = records->get();
  return true;
}

}  // namespace

bool sendMapRequest(int socket, const MapProcesses::Request& request) {
  RequestHeader header;
  header.mapPathBytes = static_cast<std::uint32_t>(request.mapPath.size());
  header.reportPathBytes = static_cast<std::uint32_t>(request.reportPath.size());
  const iovec part{&header, sizeof header};
  // The descriptor has to go with the header, as takeRequest() looks for one only in the recvmsg()
  // that reads it.
  if (!sendRecord(socket, &part, 1, request.records)) return false;
  const std::string paths = request.mapPath + request.reportPath;
  return sendWhole(socket, paths.data(), paths.size());
}

[[noreturn]] void serveMaps(int socket, const MapProcesses::RunMap& runMap) {
  MapProcesses::Request request;
  UniqueFd records;
  while (takeRequest(socket, &request, &records)) {
    const int status = runMap(request);
    // Closed before the status is sent, so that `records` no longer holds the descriptor when the
    // parent reads the answer.
    records.reset();
    // Output must be flushed here, since the _exit() below leaves stdio buffers unwritten.
    std::fflush(nullptr);
    if (!writeAll(socket, {reinterpret_cast<const char*>(&status), sizeof status})) break;
  }
  _exit(kExitSuccess);
}

}  // namespace unitnames
