#ifndef UNITNAMES_TESTS_RUN_PROGRAM_H_
#define UNITNAMES_TESTS_RUN_PROGRAM_H_

#include <sys/resource.h>
#include <sys/types.h>
#include <functional>
#include <string>
#include <vector>

namespace unitnames::testing {

struct ProgramRun {
  int exitStatus = -1;    // -1 when the program did not exit normally
  int signal = 0;         // the signal that ended it, if one did
  bool timedOut = false;  // it ran past its time bound and was killed
  std::string standardOutput;
  std::string standardError;
};

struct RunOptions {
  std::string workingDirectory;
  // When set, `launcher... program arguments...` runs, the launcher's first
  // word looked up on PATH: e.g. wine for a Windows program.
  std::vector<std::string> launcher;
  // When set, the program runs as this user and group (the caller is root).
  bool asOtherUser = false;
  // The program needs the files of its folder: a run as another user gets a
  // copy of the whole folder, not of the program alone.
  bool programFolder = false;
  uid_t uid = 0;
  gid_t gid = 0;
  // The program is killed when it runs longer than this, so that a hang
  // fails the test that met it instead of stopping the whole suite.
  int timeoutSeconds = 120;
  // When not 0, the most address space the program may take, in bytes.
  rlim_t addressSpaceLimit = 0;
  // Variables set for the program, "NAME=value" each, beside the inherited ones.
  std::vector<std::string> environment;
  // When not 0, sent to the program once, as soon as its standard output
  // holds `signalOnOutput`, or when `signalAfterMilliseconds` have passed
  // (when that is not negative).
  int signal = 0;
  std::string signalOnOutput;
  int signalAfterMilliseconds = -1;
  // When not negative, the program and every process it started are stopped
  // (SIGSTOP) once this many milliseconds have passed, and let go on
  // (SIGCONT) `stopForMilliseconds` later, as Ctrl-Z and fg would.
  int stopAfterMilliseconds = -1;
  int stopForMilliseconds = 0;
  // When set, called with the program's process id as soon as it runs.
  std::function<void(pid_t)> started;
  // The program's standard input: a file to read ("" for /dev/null). Its
  // standard output: captured (""), closed (kClosed), or appended to a file.
  std::string standardInput;
  std::string standardOutput;
};

inline constexpr char kClosed[] = "<closed>";

// Runs `program` with `arguments` and waits for it to end, or for its time
// bound to pass.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options);

// Set, to anything, for the sanitized suite's leak check: runUnitnames()
// (target_program.h) then reads every map without the sandbox, whose worker
// skips that check.
inline constexpr char kWithoutSandboxVariable[] = "UNITNAMES_TEST_WITHOUT_SANDBOX";

// A fresh directory under the system's temporary directory, removed with
// everything in it when this object goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

}  // namespace unitnames::testing

#endif  // UNITNAMES_TESTS_RUN_PROGRAM_H_
