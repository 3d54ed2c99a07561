// The maps of a run of many under WebAssembly. Where the host starts the
// program again (npx unitnames: js/program-worker.js), each map's run is a
// run of its own, a fresh instance with its own read guard, so that a trap,
// an abort or an overrun of the time limit fails that map alone; at most -j
// run at once, and each one's stderr comes back here when it ends. Where the
// host cannot (the module), each map runs in this instance, one after
// another.

#include <emscripten/emscripten.h>

#include <csignal>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/base/exit_status.h"
#include "app/base/messages.h"
#include "app/platform/error_output.h"
#include "app/platform/system_error.h"
#include "app/worker/map_processes.h"

// The JavaScript below is no C++: clang-format would split its operators.
// clang-format off

EM_JS(bool, unitnames_maps_hosted, (), {
  return !!Module["mapsOfMany"];
});

// Starts map `number`'s command: its arguments, each ended by a zero byte
// (as strings, and as the bytes where a path is no UTF-8), its "NAME=value"
// and its standard output (an FS descriptor, -1: none).
EM_JS(void, unitnames_start_map, (double number, const char* arguments, size_t size,
                                  const char* variable, int output), {
  const packed = HEAPU8.slice(arguments >>> 0, (arguments >>> 0) + (size >>> 0));
  const words = new TextDecoder().decode(packed).split(String.fromCharCode(0)).slice(0, -1);
  const stream = output >= 0 ? FS.getStream(output) : null;
  Module["mapsOfMany"].start(number, words, packed, UTF8ToString(variable), stream);
});

// Waits until a map's run ends; returns its exit code, 256 + the signal that
// ended it, or -2 - errno where it could not start. Its number and stderr
// are kept for the calls below.
EM_JS(int, unitnames_wait_map, (), {
  const ended = Module["mapsOfMany"].wait();
  Module["mapEnded"] = ended;
  if (ended.startError) return -2 - (ERRNO_CODES[ended.startError] || ERRNO_CODES.EIO);
  return ended.code;
});

EM_JS(double, unitnames_ended_number, (), {
  return Module["mapEnded"].number;
});

EM_JS(size_t, unitnames_map_errors_size, (), {
  return Module["mapEnded"].errors.length;
});

EM_JS(void, unitnames_map_errors_take, (char* to), {
  HEAPU8.set(Module["mapEnded"].errors, to >>> 0);
  Module["mapEnded"] = null;
});

// Ends every map's run by the signal named and waits for each.
EM_JS(void, unitnames_end_maps, (const char* signal), {
  Module["mapsOfMany"].end(UTF8ToString(signal));
});

// Whether a read of `fd` never waits long: a file's, not a pipe's.
EM_JS(bool, unitnames_never_blocks, (int fd), {
  const stream = FS.getStream(fd);
  return !!(stream && stream.seekable);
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
  System(bool relayErrors, RunMap runMap)
      : relayErrors_(relayErrors), runMap_(std::move(runMap)), hosted_(unitnames_maps_hosted()) {}

  void start(std::uint64_t number, const Request& request, const Command& command) {
    if (!hosted_) {
      ended_.push_back({number, runMap_(request), 0, ""});
      return;
    }
    std::string packed;
    for (const std::string& argument : command.arguments) {
      packed += argument;
      packed.push_back('\0');
    }
    unitnames_start_map(static_cast<double>(number), packed.data(), packed.size(),
                        command.variable.c_str(), command.standardOutput);
    running_.emplace(number, Running{request.mapPath, command.finishedCode});
  }

  Waited wait(int listDescriptor) {
    Waited waited;
    waited.ended.swap(ended_);
    if (!waited.ended.empty()) return waited;
    // Nothing runs, or the list is a file: it may be read, waiting for it if
    // need be. A list in a pipe waits until no map runs: its wait could not
    // be told from theirs.
    if (listDescriptor >= 0 && (running_.empty() || unitnames_never_blocks(listDescriptor))) {
      waited.listReadable = true;
      return waited;
    }
    if (running_.empty()) return waited;
    const int code = unitnames_wait_map();
    const auto number = static_cast<std::uint64_t>(unitnames_ended_number());
    std::string errors(unitnames_map_errors_size(), '\0');
    unitnames_map_errors_take(errors.data());
    const auto found = running_.find(number);
    waited.ended.push_back(conclude(number, found->second, code, errors));
    running_.erase(found);
    return waited;
  }

  int endRunBy(int signal) {
    if (!running_.empty()) unitnames_end_maps(signalName(signal));
    running_.clear();
    return 128 + signal;
  }

  std::size_t running() const { return running_.size() + ended_.size(); }

 private:
  struct Running {
    std::string mapPath;
    int finishedCode = 0;
  };

  // How a map's run ended; its lines passed on, but the last where this
  // process says it for a run that did not finish.
  Ended conclude(std::uint64_t number, const Running& run, int code, const std::string& errors) {
    std::vector<std::string> lines = linesOf(errors);
    Ended end;
    end.number = number;
    end.status = kExitFailure;
    if (code < kNoHost) {
      end.line =
          errorLine(run.mapPath, "cannot start the reading process: " + errnoWords(-2 - code));
    } else if (code >= kSignalled) {
      const int signal = code - kSignalled;
      if (endsTheRun(signal)) {
        end.signal = signal;
      } else {
        end.line = mapProcessEndedLine(run.mapPath, signal);
      }
    } else if (code >= run.finishedCode && code - run.finishedCode <= kExitUsage) {
      end.status = code - run.finishedCode;
      // A report refused fails its map; the run goes on.
      if (end.status == kExitUsage) end.status = kExitFailure;
    } else if (!lines.empty() && lines.back().rfind("unitnames: ", 0) == 0) {
      // Its read guard's line, say: the run did not finish, its outcome is ours.
      end.line = lines.back();
      lines.pop_back();
    } else {
      end.line = errorLine(run.mapPath, "cannot export the map: its process ended with code " +
                                            std::to_string(code));
    }
    for (const std::string& line : lines) {
      writeErrorLine(relayErrors_ ? quotedForMessage(line.substr(0, line.size() - 1)) + "\n"
                                  : line);
    }
    return end;
  }

  static const char* signalName(int signal) {
    switch (signal) {
      case SIGINT:
        return "SIGINT";
      case SIGHUP:
        return "SIGHUP";
      case SIGPIPE:
        return "SIGPIPE";
      default:
        return "SIGTERM";
    }
  }

  const bool relayErrors_;
  const RunMap runMap_;
  const bool hosted_;
  std::map<std::uint64_t, Running> running_;
  std::vector<Ended> ended_;  // in this instance, each map has ended once start() returns
};

unsigned MapProcesses::mostAtOnce(unsigned asked) { return unitnames_maps_hosted() ? asked : 1; }

// A write to a report whose reader has gone ends the instance's process
// there (js/program-worker.js), before the run sees EPIPE.
int MapProcesses::brokenPipeSignal() { return 0; }

MapProcesses::MapProcesses(bool relayErrors, const RunMap& runMap)
    : system_(std::make_unique<System>(relayErrors, runMap)) {}

MapProcesses::~MapProcesses() = default;

std::size_t MapProcesses::running() const { return system_->running(); }

void MapProcesses::start(std::uint64_t number, const Request& request, const Command& command) {
  system_->start(number, request, command);
}

MapProcesses::Waited MapProcesses::wait(int listDescriptor) {
  return system_->wait(listDescriptor);
}

int MapProcesses::endRunBy(int signal) { return system_->endRunBy(signal); }

}  // namespace unitnames
