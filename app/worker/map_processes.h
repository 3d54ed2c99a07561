#ifndef UNITNAMES_APP_WORKER_MAP_PROCESSES_H_
#define UNITNAMES_APP_WORKER_MAP_PROCESSES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace unitnames {

// The maps of a run of many as they are read at once. On Linux the run's
// parent, which never touches a map's bytes and stays small, forks a map
// process for each map read at once (at most -j), and hands each one map
// after another; a map process never touches a map's bytes either: it is
// the map's monitor and forks a fresh sandboxed worker (worker.h) for each
// map, so that no worker ever sees a second map, and a fault in one fails
// that map alone. On Windows each map's run is the program started again,
// as a command of its own. Elsewhere each map runs in this process, one
// after another.
class MapProcesses {
 public:
  // How a map's run ended: its exit status; where its process did not
  // finish its work, the line said for it here (its outcome is then the
  // parent's to write); and where a signal that ends the whole run ended
  // it (SIGINT, SIGTERM, SIGHUP, SIGPIPE), that signal.
  struct Ended {
    std::uint64_t number = 0;
    int status = 0;
    int signal = 0;
    std::string line;
  };
  // A map's run as the program started again for it (where there is no
  // fork): its arguments after the program's name, as UTF-8; the variable
  // of its environment ("NAME=value" set, "NAME=" taken out; empty: as
  // this process's); the descriptor that is its standard output (-1: none);
  // and the exit code of a run that finished with status 0 (its status is
  // the code less this one, 64 (a report refused) failing the map as 1; a
  // code outside 0 to 64 past it is a run ended before it finished).
  struct Command {
    std::vector<std::string> arguments;
    std::string variable;
    int standardOutput = -1;
    int finishedCode = 0;
  };
  // A map's run as this process, or a map process of it, runs it: the map,
  // its report of its own (--each; else empty), and the descriptor that its
  // records go to (-1: none).
  struct Request {
    std::string mapPath;
    std::string reportPath;
    int records = -1;
  };
  // Runs a map's run; returns its exit status.
  using RunMap = std::function<int(const Request&)>;
  // What a wait brought.
  struct Waited {
    std::vector<Ended> ended;
    bool listReadable = false;  // the descriptor given to wait() can be read
    int endingSignal = 0;       // SIGINT, SIGTERM or SIGHUP came: the run ends by it
  };

  // `relayErrors`: each map's stderr passes through this process line by
  // line (for the progress line below them); else each writes its own.
  // `runMap` runs a map where this process or a map process runs it.
  MapProcesses(bool relayErrors, const RunMap& runMap);
  ~MapProcesses();
  MapProcesses(const MapProcesses&) = delete;
  MapProcesses& operator=(const MapProcesses&) = delete;

  // How many maps may run at once for `asked` (-j): one where they run in
  // this process.
  static unsigned mostAtOnce(unsigned asked);

  std::size_t running() const;

  // Starts the run of map `number`, `request` or, where the program is
  // started again, `command`; one that cannot start says why for the map
  // and ends with status 1.
  void start(std::uint64_t number, const Request& request, const Command& command);

  // Waits until a map's run ends, a signal that ends the run comes, or
  // `listDescriptor` (-1: none) has something to read.
  Waited wait(int listDescriptor);

  // Ends every map's run by `signal` and waits for each, then ends this
  // process by the signal; returns 128 + signal where it does not end it.
  int endRunBy(int signal);

  // The signal that a write to a report whose reader has gone (EPIPE) ends
  // the run by, as it ends a run of one map; 0 where there is none.
  static int brokenPipeSignal();

  class System;

 private:
  std::unique_ptr<System> system_;
};

}  // namespace unitnames

#endif  // UNITNAMES_APP_WORKER_MAP_PROCESSES_H_
