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

Status Worker::requestReport(UniqueFd* report) {
  Channel& channel = *channel_;
  if (channel.reportRequested || !channel.plan->openReport) return Status::error("");
  channel.reportRequested = true;
  OpenedReport opened = channel.plan->openReport();
  if (!opened.descriptor.valid()) {
    writeError(opened.subject, opened.status.message());
    return opened.status;
  }
  *report = std::move(opened.descriptor);
  return Status::ok();
}

int runWorker(const WorkerPlan& plan, const WorkFunction& work) {
  Worker::Channel channel;
  channel.plan = &plan;
  Worker worker(&channel);
  return outOfMemoryIsOneLine(plan.mapPath, [&] { return work(worker); });
}

}  // namespace unitnames
