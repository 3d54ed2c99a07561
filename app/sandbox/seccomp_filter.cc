// The seccomp allow-list of the map reader, built with libseccomp.

#include "app/sandbox/seccomp_filter.h"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "app/platform/system_error.h"

namespace unitnames {

namespace {

// Allowed whatever their arguments.
const int kAllowedCalls[] = {
    // Reading: the archive, its entries' descriptors, the report request.
    SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(lseek), SCMP_SYS(fstat),
    SCMP_SYS(newfstatat), SCMP_SYS(close),
    // Writing: stderr, the report; dup2 puts stderr back after the archive
    // library's output was discarded; streams ask for a descriptor's flags.
    SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(dup2), SCMP_SYS(dup3), SCMP_SYS(fcntl),
    // Memory, as malloc takes and gives it back.
    SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise),
    // Signals, locks and time, as the C and C++ libraries use them; abort()
    // blocks and unblocks signals before it raises SIGABRT.
    SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack),
    SCMP_SYS(restart_syscall), SCMP_SYS(futex), SCMP_SYS(clock_gettime), SCMP_SYS(getpid),
    SCMP_SYS(gettid),
    // Ending.
    SCMP_SYS(exit), SCMP_SYS(exit_group)};

// Compares a 32-bit argument: the upper half of its register is not part
// of it.
scmp_arg_cmp argumentEquals(unsigned argument, std::uint64_t value) {
  return {argument, SCMP_CMP_MASKED_EQ, 0xFFFFFFFFU, value};
}

scmp_arg_cmp argumentBitsEqual(unsigned argument, std::uint64_t mask, std::uint64_t value) {
  return {argument, SCMP_CMP_MASKED_EQ, mask, value};
}

// Opening read only: no writing, creating or truncating.
constexpr std::uint64_t kOpenModeBits = O_ACCMODE | O_CREAT | O_TRUNC;

// A call that the filter lets through (or answers itself) when its
// arguments meet `conditions`.
struct Rule {
  int call;
  std::vector<scmp_arg_cmp> conditions;
  std::uint32_t action = SCMP_ACT_ALLOW;
};

std::vector<Rule> readingRules(int requestSocket) {
  const auto self = static_cast<std::uint64_t>(getpid());
  std::vector<Rule> rules = {
      // Landlock decides which paths.
      {SCMP_SYS(openat), {argumentBitsEqual(2, kOpenModeBits, O_RDONLY)}},
      // The descriptor of the report comes over the request socket.
      {SCMP_SYS(recvmsg), {argumentEquals(0, static_cast<std::uint64_t>(requestSocket))}},
      // abort() and raise() signal this process only.
      {SCMP_SYS(tgkill), {argumentEquals(0, self)}},
      // The C library asks whether a stream is a terminal.
      {SCMP_SYS(ioctl), {argumentEquals(1, TCGETS)}},
  };
  for (const int call : kAllowedCalls) rules.push_back({call, {}});
#ifdef UNITNAMES_SANITIZED  // set by the sanitized build
  // What the sanitizers need to report from inside the sandbox: the
  // undefined-behaviour checks of dynamic types test whether memory can be
  // read by writing it into a pipe of their own; a report reads the
  // process's memory map (Landlock lets only that path through, see
  // worker_linux.cc). Starting the symbolizer fails, softly: the report's
  // frames stay unsymbolized.
  const std::vector<Rule> sanitizerRules = {
      {SCMP_SYS(pipe2), {}},
      {SCMP_SYS(pipe), {}},
      {SCMP_SYS(stat), {}},
      {SCMP_SYS(open), {argumentBitsEqual(1, kOpenModeBits, O_RDONLY)}},
      {SCMP_SYS(clone), {}, SCMP_ACT_ERRNO(EPERM)},
      {SCMP_SYS(fork), {}, SCMP_ACT_ERRNO(EPERM)},
      {SCMP_SYS(vfork), {}, SCMP_ACT_ERRNO(EPERM)},
      {SCMP_SYS(execve), {}, SCMP_ACT_ERRNO(EPERM)},
  };
  rules.insert(rules.end(), sanitizerRules.begin(), sanitizerRules.end());
#endif
  return rules;
}

Status seccompError(const std::string& whatFailed, int negativeErrno) {
  return Status::error(whatFailed + ": " + errnoWords(-negativeErrno));
}

// Owns a libseccomp filter context.
class FilterContext {
 public:
  FilterContext() : context_(seccomp_init(SCMP_ACT_KILL_PROCESS)) {}
  ~FilterContext() {
    if (context_ != nullptr) seccomp_release(context_);
  }
  FilterContext(const FilterContext&) = delete;
  FilterContext& operator=(const FilterContext&) = delete;

  scmp_filter_ctx get() const { return context_; }

 private:
  scmp_filter_ctx context_;
};

}  // namespace

bool seccompAvailable() {
  std::uint32_t action = SECCOMP_RET_KILL_PROCESS;
  return syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0;
}

Status loadReadingFilter(int requestSocket) {
  const FilterContext filter;
  if (filter.get() == nullptr) return Status::error("cannot set up the seccomp filter");
  // The rules as a binary tree, not a list: the kernel takes the filter in
  // less time, and each call meets its rule sooner. Where libseccomp is
  // older than 2.5 it stays a list.
  seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_OPTIMIZE, 2);
  for (const Rule& rule : readingRules(requestSocket)) {
    const int added = seccomp_rule_add_array(filter.get(), rule.action, rule.call,
                                             static_cast<unsigned>(rule.conditions.size()),
                                             rule.conditions.data());
    if (added != 0) return seccompError("cannot add a seccomp rule", added);
  }
  const int loaded = seccomp_load(filter.get());
  if (loaded != 0) return seccompError("cannot load the seccomp filter", loaded);
  return Status::ok();
}

}  // namespace unitnames
