// The worker's interface where there are no worker processes to sandbox: the
// work runs in this process, and the read guard is armed while it reads.

#include <optional>
#include <utility>

#include "app/base/exit_status.h"
#include "app/platform/error_output.h"
#include "app/worker/read_guard.h"
#include "app/worker/worker.h"

namespace unitnames {

struct Worker::Channel {
  const WorkerPlan* plan = nullptr;
  std::optional<ReadGuard> guard;
  bool reportRequested = false;
};

Worker::QuietReading::QuietReading(Worker* worker) : worker_(worker) {
  const WorkerPlan& plan = *worker_->channel_->plan;
  worker_->channel_->guard.emplace(plan.mapPath, plan.readTimeLimitSeconds);
}

Worker::QuietReading::~QuietReading() { worker_->channel_->guard.reset(); }

UniqueFd Worker::requestReport(int* failureStatus) {
  *failureStatus = kExitFailure;
  Channel& channel = *channel_;
  if (channel.reportRequested || !channel.plan->openReport) return {};
  channel.reportRequested = true;
  OpenedReport report = channel.plan->openReport();
  if (!report.descriptor.valid()) {
    writeError(report.subject, report.why);
    *failureStatus = report.exitStatus;
  }
  return std::move(report.descriptor);
}

int runWorker(const WorkerPlan& plan, const WorkFunction& work) {
  Worker::Channel channel;
  channel.plan = &plan;
  Worker worker(&channel);
  return outOfMemoryIsOneLine(plan.mapPath, [&] { return work(worker); });
}

}  // namespace unitnames
