// The worker where there are no worker processes to sandbox: the work runs
// in this process, and the read guard is armed while the map is read.

#include <cstdint>
#include <optional>
#include <utility>

#include "app/platform/error_output.h"
#include "app/worker/read_guard.h"
#include "app/worker/worker.h"

namespace unitnames {

namespace {

class InProcessWorker final : public Worker {
 public:
  explicit InProcessWorker(const WorkerPlan& plan) : plan_(plan) {}

  Status requestReport(UniqueFd* report) override {
    if (reportRequested_ || !plan_.openReport) return Status::error("");
    reportRequested_ = true;
    OpenedReport opened = plan_.openReport();
    if (!opened.descriptor.valid()) {
      writeError(opened.subject, opened.status.message());
      return opened.status;
    }
    *report = std::move(opened.descriptor);
    return Status::ok();
  }

  void tellRecordsWritten(std::uint64_t records) override {
    if (plan_.recordsWritten) plan_.recordsWritten(records);
  }

  bool tellNewMapChecked() override {
    if (plan_.newMapChecked) plan_.newMapChecked();
    return true;
  }

 private:
  void beginGuardedRead() override { guard_.emplace(plan_.mapPath, plan_.readTimeLimitSeconds); }
  void endGuardedRead() override { guard_.reset(); }

  const WorkerPlan& plan_;
  std::optional<ReadGuard> guard_;
  bool reportRequested_ = false;
};

}  // namespace

int runWorker(const WorkerPlan& plan, const WorkFunction& work) {
  InProcessWorker worker(plan);
  return outOfMemoryIsOneLine(plan.mapPath, [&] { return work(worker); });
}

}  // namespace unitnames
