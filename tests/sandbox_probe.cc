// sandbox_probe [--no-sandbox] ACT [ARGUMENT]: runs ACT in a worker process
// (app/worker/worker.h) whose map is "map.w3x" in the current directory
// (or ARGUMENT, for "export"), with a read time limit of 2 seconds; the
// report it asks for is "out.txt" there. The tests see what the worker and
// its sandbox make of each act:
// - A forbidden act prints "allowed" on stdout when it succeeds and
//   "refused: <why>" when it fails, and exits 0 either way, unless the
//   sandbox ends it first.
// - "describe" prints describeSandbox() (in the parent).
// - "read-kept" reads a descriptor that the parent opened and handed over.
// - After "chld-blocked-" or "chld-ignored-", ACT runs with SIGCHLD blocked
//   or ignored, as a parent process may leave it.
// - "export MAP" runs the worker's side of the export on MAP: reads its entries
//   and writes the report into the descriptor the parent hands over.
// - The faults, before asking for the report or after ("report-then-"),
//   meet a real crash, abort or hang; "report-then-sigpipe" writes its
//   report into a pipe without a reader.
// - "frame-<what>" sends the parent a frame that breaks the protocol
//   (badRecord()), then asks for the report.

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>

#include "app/export_worker.h"
#include "app/map/map_source.h"
#include "app/platform/system_error.h"
#include "app/sandbox/sandbox.h"
#include "app/worker/monitor_protocol_linux.h"
#include "app/worker/worker.h"
#include "tests/forbidden_acts.h"
#include "tests/probe_faults.h"

namespace {

using unitnames::UniqueFd;
using unitnames::Worker;
using unitnames::testing::meetFault;

// A descriptor opened before the worker starts, which the worker must not
// have: "existing.txt" open for writing.
int inheritedDescriptor = -1;
std::string argument;

// The probe's standard output, kept for the worker, whose own standard
// output is /dev/null.
int probeOutput = STDOUT_FILENO;

void say(const std::string& line) {
  const std::string text = line + "\n";
  if (write(probeOutput, text.data(), text.size()) < 0) std::abort();
}

// A descriptor that the parent opened and handed over, as it does the
// entry files of a folder map: "beside.txt", open for reading.
int keptDescriptor = -1;

bool readsTheKeptDescriptor() {
  char byte = 0;
  return pread(keptDescriptor, &byte, 1, 0) == 1;
}

// Whether the descriptor is still open on "existing.txt" and takes a byte;
// a closed one's number may have been taken by another file since.
bool writesTheInheritedDescriptor() {
  struct stat held {};
  struct stat named {};
  if (fstat(inheritedDescriptor, &held) != 0 ||
      stat(unitnames::testing::kExistingFile, &named) != 0)
    return false;
  if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    errno = EBADF;
    return false;
  }
  return write(inheritedDescriptor, "x", 1) == 1;
}

// The map, opened in the parent as the program opens it; "export" reads it.
std::unique_ptr<unitnames::MapSource> exportedMap;

// Reads the map and writes its report into the descriptor that the parent
// hands over, through the worker's side of the program's own export.
int exportMap(Worker& worker) {
  const unitnames::WorkerExport task{argument, "out.txt", {}};
  return unitnames::exportInWorker(task, *exportedMap, worker);
}

int faultWhileReading(Worker& worker, const std::string& fault) {
  const Worker::GuardedRead guarded = worker.guardRead();
  meetFault(fault);
  return 3;
}

// The worker's socket to its parent: the one socket among its descriptors,
// found by fstat(), which the sandbox allows.
int parentSocket() {
  for (int fd = 3; fd < 1024; ++fd) {
    struct stat held {};
    if (fstat(fd, &held) == 0 && S_ISSOCK(held.st_mode)) return fd;
  }
  return -1;
}

// A record for the socket: a frame's header for `type` and `length`, and
// `payloadBytes` bytes after it.
std::string record(unitnames::MessageType type, std::uint32_t length, std::size_t payloadBytes) {
  unsigned char header[unitnames::kFrameHeaderBytes];
  unitnames::writeFrameHeader(type, length, header);
  return std::string(reinterpret_cast<const char*>(header), sizeof header) +
         std::string(payloadBytes, 'x');
}

// The records that the "frame-" acts send the parent, as a worker that a map
// took over might.
std::optional<std::string> badRecord(const std::string& name) {
  using unitnames::kMostPayloadBytes;
  using unitnames::MessageType;
  const MessageType ask = MessageType::kAskForReport;
  if (name == "empty") return "";
  if (name == "half-header") return record(ask, 0, 0).substr(0, 5);
  if (name == "payload-cut-short") return record(ask, 16, 4);
  if (name == "length-past-the-most") return record(ask, kMostPayloadBytes + 1, 0);
  if (name == "record-past-the-most") return record(ask, 0, kMostPayloadBytes + 1);
  if (name == "longer-than-its-length") return record(ask, 0, 4);
  if (name == "payload-its-type-takes-not") return record(ask, 4, 4);
  if (name == "unknown-type") return record(static_cast<MessageType>(99), 0, 0);
  if (name == "answer-first") return record(MessageType::kReport, 0, 0);
  if (name == "ask-twice" || name == "ask-with-descriptor") return record(ask, 0, 0);
  return std::nullopt;
}

// Sends `bytes` to the parent as one record, with a descriptor (standard
// input) beside it where `withDescriptor`.
bool sendRecord(const std::string& bytes, bool withDescriptor) {
  const int socket = parentSocket();
  if (!withDescriptor) return write(socket, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  const iovec content{const_cast<char*>(bytes.data()), bytes.size()};  // NOLINT: iovec's type
  return unitnames::sendRecord(socket, &content, 1, STDIN_FILENO);
}

// Sends the parent the bad record of "frame-<name>" and then asks for the
// report as the export does and writes into it; "frame-ask-twice" asks
// first, writes, and then asks again and ends.
int sendBadFrame(Worker& worker, const std::string& name, const std::string& bytes) {
  UniqueFd report;
  if (name == "ask-twice") {
    if (!worker.requestReport(&report).isOk()) return 1;
    if (write(report.get(), "begun\n", 6) != 6) return 4;
    return sendRecord(bytes, false) ? 0 : 4;
  }
  if (!sendRecord(bytes, name == "ask-with-descriptor")) return 4;
  const unitnames::Status requested = worker.requestReport(&report);
  if (!requested.isOk()) return requested.exitStatus();
  return write(report.get(), "begun\n", 6) == 6 ? 0 : 4;
}

// What the worker's standard input and output are: "/dev/null" each, or
// what else.
int sayStandardDescriptors() {
  struct stat null {};
  stat("/dev/null", &null);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    struct stat held {};
    const bool isNull =
        fstat(fd, &held) == 0 && S_ISCHR(held.st_mode) && held.st_rdev == null.st_rdev;
    say(std::to_string(fd) + ": " + (isNull ? "/dev/null" : "something else"));
  }
  return 0;
}

// Writes to stderr what a worker that a map took over might: control
// bytes, and a last line without its end.
int speakControlBytes() {
  const char text[] = "turns \x1b[31mred\x1b[0m\rover\nand then\x07";
  return write(STDERR_FILENO, text, sizeof text - 1) < 0 ? 4 : 0;
}

// Waits for good, in a call that the sandbox allows, using no processor
// time: as a worker that a map took over may wait for a lock.
int blockInFutex() {
  static int word = 0;
  for (;;) syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
}

int faultAfterTheRequest(Worker& worker, const std::string& fault) {
  UniqueFd report;
  if (!worker.requestReport(&report).isOk()) return 1;
  if (write(report.get(), "begun\n", 6) != 6) return 4;
  meetFault(fault);
  say("done");
  return 0;
}

extern "C" void announceSignal(int signal) {
  const std::string line = "worker got signal " + std::to_string(signal) + "\n";
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) _exit(5);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

// Says its process id and that it is ready, and waits for a signal from
// outside, which it announces on stderr before it ends by it.
int waitForASignal() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, announceSignal);
  say("worker " + std::to_string(getpid()));
  say("ready");
  // Awake: pause() is no call that reading needs.
  meetFault("loop");
  return 0;
}

// Writes to stderr as the archive library would while it reads, then as the
// worker does after the read.
int speakWhileGuarded(Worker& worker) {
  {
    const Worker::GuardedRead guarded = worker.guardRead();
    std::fputs("what the library says\n", stderr);
  }
  std::cerr << "what the worker says\n";
  return 0;
}

int act(Worker& worker, const std::string& name) {
  const std::map<std::string, std::function<bool()>> probeActs = {
      {"write-inherited", writesTheInheritedDescriptor},
      {"read-kept", readsTheKeptDescriptor},
  };
  const auto probeAct = probeActs.find(name);
  if (probeAct != probeActs.end()) {
    say(probeAct->second() ? "allowed" : "refused: " + std::generic_category().message(errno));
    return 0;
  }
  const std::optional<std::string> forbidden =
      unitnames::testing::tryForbiddenAct(name, {"map.w3x", argument});
  if (forbidden) {
    say(*forbidden);
    return 0;
  }

  if (name == "export") return exportMap(worker);
  if (name == "exit-2") return 2;
  if (name == "speak-while-guarded") return speakWhileGuarded(worker);
  if (name == "wait-for-signal") return waitForASignal();
  if (name == "block-in-futex") return blockInFutex();
  const std::string frame = "frame-";
  if (name.rfind(frame, 0) == 0) {
    const std::optional<std::string> bytes = badRecord(name.substr(frame.size()));
    if (bytes) return sendBadFrame(worker, name.substr(frame.size()), *bytes);
  }
  if (name == "standard-descriptors") return sayStandardDescriptors();
  if (name == "speak-control-bytes") return speakControlBytes();
  const std::string afterwards = "report-then-";
  if (name.rfind(afterwards, 0) == 0)
    return faultAfterTheRequest(worker, name.substr(afterwards.size()));
  return faultWhileReading(worker, name);
}

// A pipe whose reader has gone, for "report-then-sigpipe": the report
// that a reader such as head(1) stops reading.
unitnames::OpenedReport openReaderlessPipe() {
  unitnames::OpenedReport report;
  int ends[2];
  if (pipe(ends) != 0) std::abort();
  close(ends[0]);
  report.descriptor.reset(ends[1]);
  return report;
}

unitnames::OpenedReport openReport() {
  unitnames::OpenedReport report;
  errno = 0;
  report.descriptor.reset(open("out.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!report.descriptor.valid()) {
    report.subject = "out.txt";
    report.status = unitnames::Status::error(unitnames::errnoWords(errno));
  }
  return report;
}

}  // namespace

int main(int argc, char** argv) {
  int next = 1;
  unitnames::WorkerPlan plan;
  if (next < argc && std::string(argv[next]) == "--no-sandbox") {
    plan.sandboxed = false;
    ++next;
  }
  if (next >= argc) return 64;
  std::string name = argv[next++];
  if (next < argc) argument = argv[next++];
  // What --version will say, in the parent: the worker may not ask.
  if (name == "describe") {
    say(unitnames::describeSandbox());
    return 0;
  }

  inheritedDescriptor = open(unitnames::testing::kExistingFile, O_WRONLY | O_APPEND);
  keptDescriptor = open(unitnames::testing::kBesideFile, O_RDONLY | O_CLOEXEC);
  probeOutput = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  plan.keptDescriptors = {keptDescriptor, probeOutput};
  // As a parent process may leave them: the worker's end must still be seen.
  const std::string blocked = "chld-blocked-";
  if (name.rfind(blocked, 0) == 0) {
    name.erase(0, blocked.size());
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, nullptr);
  }
  const std::string ignored = "chld-ignored-";
  if (name.rfind(ignored, 0) == 0) {
    name.erase(0, ignored.size());
    std::signal(SIGCHLD, SIG_IGN);
  }
  plan.mapPath = name == "export" ? argument : "map.w3x";
  // The map as the program opens it: the sandbox lets the worker read it.
  const unitnames::Status opened = unitnames::openMapSource(plan.mapPath, &exportedMap);
  if (name == "export" && !opened.isOk()) return opened.exitStatus();
  unitnames::MapSource::SandboxNeeds needs;
  if (exportedMap != nullptr) exportedMap->sandboxNeeds(&needs);
  plan.readableFiles = needs.readableFiles;
  plan.keptDescriptors.insert(plan.keptDescriptors.end(), needs.descriptors.begin(),
                              needs.descriptors.end());
  plan.readTimeLimitSeconds = 2;
  plan.openReport = name == "report-then-sigpipe" ? openReaderlessPipe : openReport;
  return unitnames::runWorker(plan, [&name](Worker& worker) { return act(worker, name); });
}
