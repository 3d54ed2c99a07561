/*
 * Runs a program as a child process under a time bound and collects how it ended and what it
 * wrote. runProgram() lets OtherUserRun prepare a copy where another user is asked for, then
 * forks: the child sets up its descriptors, limits, user and environment before exec, while the
 * parent polls, sending signals and stops by the clock. Output travels through files in a
 * TemporaryDirectory, which the parent can search during the run and reads at its end. A failed
 * setup step in the child shows as exit status 126, a failed exec as 127.
 */
#include "tests/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <utility>

namespace unitnames::testing {

namespace {

// Where a sanitizer option string sends its reports ("log_path=DIR/report"),
// or "" when it names no such path.
std::string sanitizerLogPath(const char* options) {
  if (options == nullptr) return "";
  const std::string text = options;
  const size_t start = text.find("log_path=");
  if (start == std::string::npos) return "";
  // Skips the 9 characters of "log_path=". In "log_path=/a/report:x=1" the value starts at 9 and
  // the colon is at 18, which gives the 9 characters "/a/report". Without a colon the count is
  // huge and substr() stops at the end of the text.
  const size_t value = start + 9;
  return text.substr(value, text.find(':', value) - value);
}

// Runs as another user reach neither a program nor sanitizer report files
// inside a checkout that only its owner may enter: they get a copy of the
// program, and their reports go to a folder of theirs, copied back to where
// the sanitizers were told to write after the run.
class OtherUserRun {
 public:
  OtherUserRun(const std::string& program, const RunOptions& options) {
    if (!options.asOtherUser) return;
    namespace fs = std::filesystem;
    // mkdtemp() made the folder for its owner alone; the other user must be able to enter it and
    // read the copy.
    fs::permissions(place_.path(), fs::perms::owner_all | fs::perms::group_exec |
                                       fs::perms::others_exec | fs::perms::group_read |
                                       fs::perms::others_read);
    program_ = place_.file(fs::path(program).filename().string());
    if (options.programFolder) {
      fs::copy(fs::path(program).parent_path(), place_.path(), fs::copy_options::recursive);
    } else {
      fs::copy_file(program, program_);
    }
    reports_ = place_.file("sanitizer-reports");
    fs::create_directory(reports_);
    if (chown(reports_.c_str(), options.uid, options.gid) != 0) {
      throw std::runtime_error("cannot hand " + reports_ + " to the user");
    }
    for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      const char* value = std::getenv(variable);
      const std::string logPath = sanitizerLogPath(value);
      if (logPath.empty()) continue;
      originalReports_ = fs::path(logPath).parent_path().string();
      std::string replaced = value;
      replaced.replace(replaced.find(logPath), logPath.size(), reports_ + "/report");
      environment_.emplace_back(variable, replaced);
    }
  }

  // The body runs before the members go, so the reports are copied out before place_ removes them.
  // An empty reports_ means the constructor returned early, with no other user to serve.
  ~OtherUserRun() {
    if (reports_.empty() || originalReports_.empty()) return;
    std::error_code ignored;
    for (const auto& report : std::filesystem::directory_iterator(reports_, ignored)) {
      std::filesystem::copy_file(
          report.path(), originalReports_ + "/other-user-" + report.path().filename().string(),
          std::filesystem::copy_options::overwrite_existing, ignored);
    }
  }

  OtherUserRun(const OtherUserRun&) = delete;
  OtherUserRun& operator=(const OtherUserRun&) = delete;

  const std::string& program(const std::string& original) const {
    return program_.empty() ? original : program_;
  }
  // Called in the child before exec.
  void setEnvironment() const {
    for (const auto& [name, value] : environment_) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  TemporaryDirectory place_;
  std::string program_;
  std::string reports_;
  std::string originalReports_;
  std::vector<std::pair<std::string, std::string>> environment_;
};

}  // namespace

ProgramRun runProgram(const std::string& originalProgram, const std::vector<std::string>& arguments,
                      const RunOptions& options) {
  const OtherUserRun otherUser(originalProgram, options);
  const std::string& program = otherUser.program(originalProgram);
  TemporaryDirectory capture;
  const std::string outPath = capture.file("stdout");
  const std::string errPath = capture.file("stderr");

  // These pointers lead into strings of the caller and of otherUser, which must stay unchanged
  // until the exec.
  std::vector<char*> argv;
  for (const std::string& word : options.launcher) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const bool stopping = options.stopAfterMilliseconds >= 0;
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  // A group of its own, to stop it with all it starts.
  if (stopping) setpgid(child, child);
  if (child == 0) {
    // Above the standard descriptors, which the test itself may run without.
    const auto openAbove2 = [](const char* path, int flags) {
      const int fd = open(path, flags, 0600);
      // A test started with descriptor 0 closed could get 0 for `err`, and dup2(in, 0) would then
      // overwrite it. Copies from 3 up keep the three dup2() calls from destroying each other's
      // source.
      return fd < 0 || fd > 2 ? fd : fcntl(fd, F_DUPFD, 3);
    };
    const bool appendOutput = !options.standardOutput.empty() && options.standardOutput != kClosed;
    const int out = appendOutput
                        ? openAbove2(options.standardOutput.c_str(), O_WRONLY | O_APPEND | O_CREAT)
                        : openAbove2(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    const int err = openAbove2(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    const std::string input = options.standardInput.empty() ? "/dev/null" : options.standardInput;
    const int in = openAbove2(input.c_str(), O_RDONLY);
    // _exit(), as exit() would run the test process's own exit handlers and flush its buffered
    // output a second time.
    if (out < 0 || err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (options.standardOutput == kClosed) close(1);
    // Comes after the opens, so relative input and output paths are taken from the test's own
    // directory, not from the program's.
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
      _exit(126);
    if (options.addressSpaceLimit != 0) {
      const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    otherUser.setEnvironment();
    // Groups go first and the user last: once setuid() has given up root, the process may no
    // longer change its groups.
    if (options.asOtherUser &&
        (setgroups(0, nullptr) != 0 || setgid(options.gid) != 0 || setuid(options.uid) != 0)) {
      _exit(126);
    }
    // Set after the sanitizer options, so a variable named here wins over them. putenv() keeps the
    // pointer itself, and the strings live on until the exec.
    for (const std::string& variable : options.environment) {
      if (putenv(const_cast<char*>(variable.c_str())) != 0) _exit(126);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }

  // The child may not have reached its exec yet. The clock starts after this call, so time spent
  // in it does not count.
  if (options.started) options.started(child);
  ProgramRun run;
  int status = 0;
  bool signalled = options.signal == 0;
  const auto started = std::chrono::steady_clock::now();
  // The planned pause is added to the bound: 120 seconds with a stop of 3000 milliseconds gives
  // 123.
  const auto deadline = started + std::chrono::seconds(options.timeoutSeconds) +
                        std::chrono::milliseconds(options.stopForMilliseconds);
  const auto stopAt = started + std::chrono::milliseconds(options.stopAfterMilliseconds);
  const auto goOnAt = stopAt + std::chrono::milliseconds(options.stopForMilliseconds);
  enum { kNotYet, kStopped, kGoneOn } stop = stopping ? kNotYet : kGoneOn;
  for (;;) {
    // Returns 0 while the child runs. A stopped child is not reported either, since WUNTRACED is
    // not asked for.
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    const bool due = options.signalAfterMilliseconds >= 0
                         ? std::chrono::steady_clock::now() >=
                               started + std::chrono::milliseconds(options.signalAfterMilliseconds)
                         : readFile(outPath).find(options.signalOnOutput) != std::string::npos;
    if (!signalled && due) {
      kill(child, options.signal);
      signalled = true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (stop == kNotYet && now >= stopAt) {
      // A negative id addresses the whole process group, whereas options.signal goes to the child
      // alone.
      kill(-child, SIGSTOP);
      stop = kStopped;
    } else if (stop == kStopped && now >= goOnAt) {
      kill(-child, SIGCONT);
      stop = kGoneOn;
    }
    if (now >= deadline) {
      kill(child, SIGKILL);
      // Waits until the killed child is reaped, which also fills `status`: a run that timed out
      // normally reports SIGKILL as its signal and keeps exit status -1.
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      run.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.standardOutput = readFile(outPath);
  run.standardError = readFile(errPath);
  return run;
}

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "unitnames-test-XXXXXX").string();
  // mkdtemp() writes the chosen name over the six X's, hence the writable buffer.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // Restore permissions that a test took away so that everything can go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Runs before the iterator steps into the directory, so access is back in time. Links are left
    // out, because permissions() would follow them and change their targets.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as empty, as the capture file does when output was appended
// elsewhere.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open or write leaves the stream in error, so this one check covers them as well as
  // the flush.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

bool fileExists(const std::string& path) {
  std::error_code ignored;
  // Looks at the link itself, so one whose target is gone still counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

}  // namespace unitnames::testing
