// seccomp_allow_list OUTPUT: compiles the map reader's seccomp allow-lists with
// libseccomp, at build time, and writes the programs as C++ source to OUTPUT
// (see seccomp_program.h): the reader's, and the writer's, which may also
// write the one file that it opens read-write. The program, not libseccomp, is what the worker
// loads, so that a run does not build a filter, and libseccomp is needed to
// build the program only.

#include <fcntl.h>
#include <seccomp.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/sandbox/seccomp_program.h"

namespace {

using unitnames::kProcessIdPlaceholder;
using unitnames::kRequestSocketPlaceholder;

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

// The reader's rules; `writing`: the writer's, which opens the new map's
// file read-write (Landlock lets only that file be opened so) and writes it
// at offsets and sets its size, as the archive library writes an archive.
// No call creates, truncates on opening, renames or removes a file.
std::vector<Rule> sandboxRules(bool writing) {
  std::vector<Rule> rules = {
      // Landlock decides which paths.
      {SCMP_SYS(openat), {argumentBitsEqual(2, kOpenModeBits, O_RDONLY)}},
      // The descriptor of the report comes over the request socket.
      {SCMP_SYS(recvmsg), {argumentEquals(0, kRequestSocketPlaceholder)}},
      // abort() and raise() signal this process only.
      {SCMP_SYS(tgkill), {argumentEquals(0, kProcessIdPlaceholder)}},
      // The C library asks whether a stream is a terminal.
      {SCMP_SYS(ioctl), {argumentEquals(1, TCGETS)}},
  };
  for (const int call : kAllowedCalls) rules.push_back({call, {}});
  if (writing) {
    const std::vector<Rule> writingRules = {
        {SCMP_SYS(openat), {argumentBitsEqual(2, kOpenModeBits, O_RDWR)}},
        {SCMP_SYS(pwrite64), {}},
        {SCMP_SYS(pwritev), {}},
        {SCMP_SYS(ftruncate), {}},
    };
    rules.insert(rules.end(), writingRules.begin(), writingRules.end());
  }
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

int fail(const std::string& what) {
  std::fprintf(stderr, "seccomp_allow_list: %s\n", what.c_str());
  return 1;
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

// The program that libseccomp makes of the rules, through a temporary file:
// libseccomp exports a program only to a descriptor.
bool compile(bool writing, std::vector<sock_filter>* program, std::string* error) {
  const FilterContext filter;
  if (filter.get() == nullptr) {
    *error = "cannot set up a filter";
    return false;
  }
  // The rules as a binary tree, not a list: the kernel takes the filter in
  // less time, and each call meets its rule sooner.
  seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_OPTIMIZE, 2);
  for (const Rule& rule : sandboxRules(writing)) {
    const int added = seccomp_rule_add_array(filter.get(), rule.action, rule.call,
                                             static_cast<unsigned>(rule.conditions.size()),
                                             rule.conditions.data());
    if (added != 0) {
      *error = std::string("cannot add a rule: ") + std::strerror(-added);
      return false;
    }
  }
  std::FILE* exported = std::tmpfile();
  if (exported == nullptr) {
    *error = std::string("cannot make a temporary file: ") + std::strerror(errno);
    return false;
  }
  const int written = seccomp_export_bpf(filter.get(), fileno(exported));
  std::rewind(exported);
  for (sock_filter instruction{}; std::fread(&instruction, sizeof instruction, 1, exported) == 1;) {
    program->push_back(instruction);
  }
  std::fclose(exported);
  if (written != 0 || program->empty()) {
    *error = std::string("cannot export the program: ") + std::strerror(-written);
    return false;
  }
  return true;
}

// The one instruction that compares with `placeholder`; false when there is
// none or more than one, or the placeholder stands elsewhere too.
bool findPlaceholder(const std::vector<sock_filter>& program, std::uint32_t placeholder,
                     size_t* found) {
  size_t comparisons = 0;
  size_t appearances = 0;
  for (size_t i = 0; i < program.size(); ++i) {
    if (program[i].k != placeholder) continue;
    ++appearances;
    if (unitnames::comparesWith(program[i], placeholder)) {
      ++comparisons;
      *found = i;
    }
  }
  return comparisons == 1 && appearances == 1;
}

// The C++ source of one program, `name`, with the places of its two
// placeholders; false, with why, when it cannot be had.
bool programSource(bool writing, const char* name, std::string* source, std::string* error) {
  std::vector<sock_filter> program;
  if (!compile(writing, &program, error)) return false;
  size_t socketInstruction = 0;
  size_t processInstruction = 0;
  if (!findPlaceholder(program, kRequestSocketPlaceholder, &socketInstruction) ||
      !findPlaceholder(program, kProcessIdPlaceholder, &processInstruction)) {
    *error = "a placeholder does not stand in exactly one comparison of the program";
    return false;
  }
  const std::string instructions = std::string(name) + "Instructions";
  *source += "const sock_filter " + instructions + "[] = {\n";
  char line[96];
  for (const sock_filter& instruction : program) {
    std::snprintf(line, sizeof line, "    {0x%04x, %u, %u, 0x%08xU},\n", instruction.code,
                  instruction.jt, instruction.jf, instruction.k);
    *source += line;
  }
  *source += "};\nconst SeccompProgram " + std::string(name) + "{" + instructions + ", " +
             std::to_string(program.size()) + ", " + std::to_string(socketInstruction) + ", " +
             std::to_string(processInstruction) + "};\n\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: seccomp_allow_list OUTPUT");
  std::string source =
      "// Written by seccomp_allow_list at build time; see app/sandbox/seccomp_program.h.\n\n"
      "#include \"app/sandbox/seccomp_program.h\"\n\n"
      "namespace unitnames {\n\n";
  std::string error;
  if (!programSource(false, "kReadingProgram", &source, &error) ||
      !programSource(true, "kWritingProgram", &source, &error)) {
    return fail(error);
  }
  source += "}  // namespace unitnames\n";
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << source;
  out.close();
  if (out.fail()) return fail(std::string("cannot write ") + argv[1]);
  return 0;
}
