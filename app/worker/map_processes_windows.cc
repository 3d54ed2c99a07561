// The maps of a run of many on Windows: the program started again for each
// map, as a run of one map (UNITNAMES_MAP_OF_MANY, export_parent.h), its
// standard output the report or the file where its records wait, its stderr
// a file of its own whose lines are passed on once it ends. A fault, an
// abort or a hang (the read guard's time limit) fails that map alone.

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/base/exit_status.h"
#include "app/base/messages.h"
#include "app/platform/error_output.h"
#include "app/platform/native_path.h"
#include "app/platform/system_error.h"
#include "app/platform/temporary_file.h"
#include "app/platform/utf8_command_line.h"
#include "app/worker/map_processes.h"

namespace unitnames {

namespace {

HANDLE handleOf(int fd) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C library gives the handle as an intptr_t
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

std::wstring thisProgram() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) return path.substr(0, length);
    path.resize(path.size() * 2);
  }
}

// A copy of `handle` that the child inherits; null where there is none.
HANDLE inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr ||
      !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

// The lines that a file holds from its start, each ending in a line feed.
std::vector<std::string> linesOf(int fd) {
  std::string bytes;
  char chunk[4096];
  for (long read; (read = readAt(fd, bytes.size(), chunk, sizeof chunk)) > 0;) {
    bytes.append(chunk, static_cast<std::size_t>(read));
  }
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size() - 1);
    lines.push_back(bytes.substr(start, end + 1 - start));
    if (lines.back().back() != '\n') lines.back().push_back('\n');
    start = end + 1;
  }
  return lines;
}

// The console's Ctrl-C (or Ctrl-Break, or its window closed) ended the
// process: it came to the whole console, this process too.
constexpr DWORD kConsoleEnded = 0xC000013A;  // STATUS_CONTROL_C_EXIT

}  // namespace

class MapProcesses::System {
 public:
  struct Running {
    std::uint64_t number = 0;
    std::string mapPath;
    int finishedCode = 0;
    HANDLE process = nullptr;
    UniqueFd errors;  // the child's stderr
  };

  System() : program_(thisProgram()) {
    // No error dialog for a child whose fault got past its read guard: it
    // would hold up the run. Children inherit the mode.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // Every child in a job that ends with this process, however it ends.
    job_ = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job_ != nullptr &&
        !SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(job_);
      job_ = nullptr;
    }
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    nul_ = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherited, OPEN_EXISTING, 0, nullptr);
  }

  ~System() {
    for (Running& run : running_) CloseHandle(run.process);
    if (nul_ != INVALID_HANDLE_VALUE) CloseHandle(nul_);
    if (job_ != nullptr) CloseHandle(job_);  // ends any child still running
  }
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  void start(std::uint64_t number, const std::string& mapPath, const Command& command) {
    Running run;
    run.number = number;
    run.mapPath = mapPath;
    run.finishedCode = command.finishedCode;
    run.errors = makeTemporaryFile();
    if (!run.errors.valid()) {
      failToStart(run, "cannot make a file for its messages: " + windowsErrorWords(GetLastError()));
      return;
    }
    std::wstring line = commandLineOf(program_, command.arguments);
    setVariable(command.variable);

    // Its three standard handles, and no other handle of this process;
    // each once in the list, where NUL is both its input and its output.
    HANDLE handles[3] = {
        nul_ == INVALID_HANDLE_VALUE ? nullptr : nul_,
        command.standardOutput >= 0 ? inheritable(handleOf(command.standardOutput)) : nul_,
        inheritable(handleOf(run.errors.get()))};
    const bool ownOutput = command.standardOutput >= 0;
    HANDLE inherited[3] = {handles[0], handles[2], handles[1]};
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = handles[0];
    startup.StartupInfo.hStdOutput = handles[1];
    startup.StartupInfo.hStdError = handles[2];
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    PROCESS_INFORMATION process{};
    bool started = false;
    DWORD error = ERROR_INVALID_HANDLE;
    if (handles[0] != nullptr && handles[1] != nullptr && handles[2] != nullptr &&
        InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      startup.lpAttributeList = list;
      started = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                          (ownOutput ? 3 : 2) * sizeof(HANDLE), nullptr, nullptr) &&
                CreateProcessW(program_.c_str(), line.data(), nullptr, nullptr, TRUE,
                               EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED, nullptr, nullptr,
                               &startup.StartupInfo, &process);
      error = GetLastError();
      DeleteProcThreadAttributeList(list);
    }
    if (ownOutput && handles[1] != nullptr) CloseHandle(handles[1]);
    if (handles[2] != nullptr) CloseHandle(handles[2]);
    if (!started) {
      failToStart(run, "cannot start the reading process: " + windowsErrorWords(error));
      return;
    }
    // Where this process's own job allows no job inside it, the child goes
    // without one: it still ends, by its read guard's time limit.
    if (job_ != nullptr) AssignProcessToJobObject(job_, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    run.process = process.hProcess;
    running_.push_back(std::move(run));
  }

  Waited wait(int listDescriptor) {
    Waited waited;
    waited.ended.swap(failedToStart_);
    for (;;) {
      waited.listReadable = listDescriptor >= 0 && (running_.empty() || canRead(listDescriptor));
      if (!waited.ended.empty() || waited.listReadable || running_.empty()) return waited;
      std::vector<HANDLE> processes;
      for (const Running& run : running_) processes.push_back(run.process);
      // A list in a pipe is looked at again now and then: a pipe cannot be
      // waited for.
      WaitForMultipleObjects(static_cast<DWORD>(processes.size()), processes.data(), FALSE,
                             listDescriptor >= 0 ? 20 : INFINITE);
      for (auto run = running_.begin(); run != running_.end();) {
        if (WaitForSingleObject(run->process, 0) != WAIT_OBJECT_0) {
          ++run;
          continue;
        }
        waited.ended.push_back(conclude(*run));
        run = running_.erase(run);
      }
    }
  }

  int endRunBy(int signal) {
    if (job_ != nullptr) TerminateJobObject(job_, kConsoleEnded);
    for (Running& run : running_) {
      TerminateProcess(run.process, kConsoleEnded);
      WaitForSingleObject(run.process, INFINITE);
      CloseHandle(run.process);
    }
    running_.clear();
    // Ended as the console's Ctrl-C ends a run of one map.
    std::fflush(nullptr);
    if (signal == SIGINT) ExitProcess(kConsoleEnded);
    return 128 + signal;
  }

  std::size_t running() const { return running_.size() + failedToStart_.size(); }

 private:
  void failToStart(const Running& run, const std::string& why) {
    failedToStart_.push_back({run.number, kExitFailure, 0, errorLine(run.mapPath, why)});
  }

  // "NAME=value" set for the children, "NAME=" taken out of their
  // environment, which they inherit from this process's.
  static void setVariable(const std::string& variable) {
    const std::size_t equals = variable.find('=');
    if (equals == std::string::npos) return;
    const std::wstring name = wideFromUtf8(variable.substr(0, equals));
    const std::wstring value = wideFromUtf8(variable.substr(equals + 1));
    SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
  }

  // Whether a read of the list would not wait: a pipe that holds bytes or
  // has ended; a file always.
  static bool canRead(int fd) {
    const HANDLE handle = handleOf(fd);
    if (GetFileType(handle) != FILE_TYPE_PIPE) return true;
    DWORD available = 0;
    return !PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0;
  }

  // How the child's run ended; its lines passed on, but the last where the
  // parent says it for a run that did not finish.
  static Ended conclude(Running& run) {
    DWORD code = 0;
    GetExitCodeProcess(run.process, &code);
    CloseHandle(run.process);
    std::vector<std::string> lines = linesOf(run.errors.get());
    Ended end;
    end.number = run.number;
    end.status = kExitFailure;
    const auto finished = static_cast<DWORD>(run.finishedCode);
    if (code == kConsoleEnded) {
      end.signal = SIGINT;
      return end;
    }
    if (code >= finished && code - finished <= kExitUsage) {
      end.status = static_cast<int>(code - finished);
      // A report refused fails its map; the run goes on.
      if (end.status == kExitUsage) end.status = kExitFailure;
    } else if (!lines.empty() && lines.back().rfind("unitnames: ", 0) == 0) {
      end.line = lines.back();
      lines.pop_back();
    } else {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08lx", static_cast<unsigned long>(code));
      end.line = errorLine(run.mapPath, std::string("cannot export the map: its process ended "
                                                    "with code ") +
                                            hex);
    }
    for (const std::string& line : lines) writeErrorLine(line);
    return end;
  }

  const std::wstring program_;
  HANDLE job_ = nullptr;
  HANDLE nul_ = INVALID_HANDLE_VALUE;
  std::vector<Running> running_;
  std::vector<Ended> failedToStart_;
};

unsigned MapProcesses::mostAtOnce(unsigned asked) {
  return std::min<unsigned>(asked, MAXIMUM_WAIT_OBJECTS);
}

int MapProcesses::brokenPipeSignal() { return 0; }

MapProcesses::MapProcesses(bool, const RunMap&) : system_(std::make_unique<System>()) {}

MapProcesses::~MapProcesses() = default;

std::size_t MapProcesses::running() const { return system_->running(); }

void MapProcesses::start(std::uint64_t number, const Request& request, const Command& command) {
  system_->start(number, request.mapPath, command);
}

MapProcesses::Waited MapProcesses::wait(int listDescriptor) {
  return system_->wait(listDescriptor);
}

int MapProcesses::endRunBy(int signal) { return system_->endRunBy(signal); }

}  // namespace unitnames
