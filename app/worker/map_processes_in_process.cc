// The maps of a run of many where there are no worker processes: each runs
// here, in its turn, under the read guard as a run of one map does.

#include <utility>

#include "app/base/exit_status.h"
#include "app/worker/map_processes.h"

namespace unitnames {

class MapProcesses::System {
 public:
  explicit System(RunMap run) : runMap(std::move(run)) {}
  RunMap runMap;
  std::vector<Ended> ended;
};

MapProcesses::MapProcesses(bool, const RunMap& runMap)
    : system_(std::make_unique<System>(runMap)) {}

MapProcesses::~MapProcesses() = default;

unsigned MapProcesses::mostAtOnce(unsigned) { return 1; }

std::size_t MapProcesses::running() const { return system_->ended.size(); }

void MapProcesses::start(std::uint64_t number, const Request& request, const Command&) {
  system_->ended.push_back({number, system_->runMap(request), 0, ""});
}

MapProcesses::Waited MapProcesses::wait(int listDescriptor) {
  Waited waited;
  waited.ended.swap(system_->ended);
  // Nothing runs meanwhile: the list may be read, waiting for it if need be.
  waited.listReadable = waited.ended.empty() && listDescriptor >= 0;
  return waited;
}

int MapProcesses::endRunBy(int signal) { return 128 + signal; }

int MapProcesses::brokenPipeSignal() { return 0; }

}  // namespace unitnames
