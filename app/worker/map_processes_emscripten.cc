// The maps of a run of many under WebAssembly. Where the host starts the
// program again (npx unitnames: js/program-worker.js), each map's run is a
// run of its own, a fresh instance with its own read guard, so that a trap,
// an abort or an overrun of the time limit fails that map alone; it runs to
// its end before the next starts, and its stderr comes back here. Where the
// host cannot (the module), each map runs in this instance, one after another.

#include <emscripten/emscripten.h>

#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "app/base/exit_status.h"
#include "app/base/messages.h"
#include "app/platform/error_output.h"
#include "app/platform/system_error.h"
#include "app/worker/map_processes.h"

// The JavaScript below is no C++: clang-format would split its operators.
// clang-format off

// Runs a map's command to its end: its arguments, each ended by a zero byte
// (as strings, and as the bytes where a path is no UTF-8), its "NAME=value"
// and its standard output (an FS descriptor, -1: none).
// Returns its exit code, 256 + the signal that ended it, -1 where the host
// starts no program, or -2 - errno where it could not start; its stderr is
// kept for unitnames_map_errors_size() and unitnames_map_errors_take().
EM_JS(int, unitnames_run_map, (const char* arguments, size_t size, const char* variable,
                               int output), {
  const run = Module["runMapOfMany"];
  if (!run) return -1;
  const packed = HEAPU8.slice(arguments >>> 0, (arguments >>> 0) + (size >>> 0));
  const words = new TextDecoder().decode(packed).split(String.fromCharCode(0)).slice(0, -1);
  const ran = run(words, packed, UTF8ToString(variable), output >= 0 ? FS.getStream(output) : null);
  Module["mapErrors"] = ran.errors;
  if (ran.startError) return -2 - (ERRNO_CODES[ran.startError] || ERRNO_CODES.EIO);
  return ran.code;
});

EM_JS(size_t, unitnames_map_errors_size, (), {
  return Module["mapErrors"] ? Module["mapErrors"].length : 0;
});

EM_JS(void, unitnames_map_errors_take, (char* to), {
  if (Module["mapErrors"]) HEAPU8.set(Module["mapErrors"], to >>> 0);
  Module["mapErrors"] = null;
});

// clang-format on

namespace unitnames {

namespace {

constexpr int kNoHost = -1;
constexpr int kSignalled = 256;

// The signals that end a run of many as they end a run of one map.
bool endsTheRun(int signal) {
  return signal == SIGINT || signal == SIGTERM || signal == SIGHUP || signal == SIGPIPE;
}

// The lines of `bytes`, each ending in a line feed.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size() - 1;
    lines.push_back(bytes.substr(start, end + 1 - start));
    if (lines.back().back() != '\n') lines.back().push_back('\n');
    start = end + 1;
  }
  return lines;
}

}  // namespace

class MapProcesses::System {
 public:
  explicit System(bool relayErrors) : relayErrors_(relayErrors) {}

  void start(std::uint64_t number, const std::string& mapPath, const std::function<int()>& work,
             const Command& command) {
    std::string packed;
    for (const std::string& argument : command.arguments) {
      packed += argument;
      packed.push_back('\0');
    }
    const int code = unitnames_run_map(packed.data(), packed.size(), command.variable.c_str(),
                                       command.standardOutput);
    if (code == kNoHost) {
      ended_.push_back({number, work(), 0, ""});
      return;
    }
    std::string errors(unitnames_map_errors_size(), '\0');
    unitnames_map_errors_take(errors.data());
    std::vector<std::string> lines = linesOf(errors);
    Ended end;
    end.number = number;
    end.status = kExitFailure;
    if (code < kNoHost) {
      end.line = errorLine(mapPath, "cannot start the reading process: " + errnoWords(-2 - code));
    } else if (code >= kSignalled) {
      const int signal = code - kSignalled;
      if (endsTheRun(signal)) {
        end.signal = signal;
      } else {
        end.line = mapProcessEndedLine(mapPath, signal);
      }
    } else if (code >= command.finishedCode && code - command.finishedCode <= kExitUsage) {
      end.status = code - command.finishedCode;
      // A report refused fails its map; the run goes on.
      if (end.status == kExitUsage) end.status = kExitFailure;
    } else if (!lines.empty() && lines.back().rfind("unitnames: ", 0) == 0) {
      // Its read guard's line, say: the run did not finish, its outcome is ours.
      end.line = lines.back();
      lines.pop_back();
    } else {
      end.line = errorLine(
          mapPath, "cannot export the map: its process ended with code " + std::to_string(code));
    }
    for (const std::string& line : lines) {
      writeErrorLine(relayErrors_ ? quotedForMessage(line.substr(0, line.size() - 1)) + "\n"
                                  : line);
    }
    ended_.push_back(end);
  }

  Waited wait(int listDescriptor) {
    Waited waited;
    waited.ended.swap(ended_);
    // Nothing runs meanwhile: the list may be read, waiting for it if need be.
    waited.listReadable = waited.ended.empty() && listDescriptor >= 0;
    return waited;
  }

  std::size_t running() const { return ended_.size(); }

 private:
  const bool relayErrors_;
  std::vector<Ended> ended_;  // each map's run has ended once start() returns
};

unsigned MapProcesses::mostAtOnce(unsigned) { return 1; }

// A write to a report whose reader has gone ends the instance's process
// there (js/program-worker.js), before the run sees EPIPE.
int MapProcesses::brokenPipeSignal() { return 0; }

MapProcesses::MapProcesses(bool relayErrors) : system_(std::make_unique<System>(relayErrors)) {}

MapProcesses::~MapProcesses() = default;

std::size_t MapProcesses::running() const { return system_->running(); }

void MapProcesses::start(std::uint64_t number, const std::string& mapPath,
                         const std::function<int()>& work, const Command& command) {
  system_->start(number, mapPath, work, command);
}

MapProcesses::Waited MapProcesses::wait(int listDescriptor) {
  return system_->wait(listDescriptor);
}

int MapProcesses::endRunBy(int signal) { return 128 + signal; }

}  // namespace unitnames
