/*
 * Guards the worker's jobs with one mutex and a condition variable. The loop appends requests or
 * overwrites the single diagnostics slot, while the worker blocks in take() until a job or
 * shutdown arrives.
 */
#include "lsp/jobs.h"

#include <algorithm>
#include <utility>

namespace oxle::lsp {

void JobQueue::append_request(WorkerJob job) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void JobQueue::set_diagnostics_job(WorkerJob job) {
    // Declared outside the lock so that the dropped job and its snapshot are destroyed only after
    // the mutex is released.
    std::optional<WorkerJob> replaced;
    {
        std::lock_guard lock(mutex_);
        replaced = std::exchange(pending_, std::move(job));
    }
    wake_.notify_one();
}

void JobQueue::remove_cancelled_requests() {
    // Declared before the lock_guard so that the cancelled jobs are destroyed after the mutex is
    // released.
    std::deque<WorkerJob> removed;
    std::lock_guard lock(mutex_);
    auto cancelled = std::stable_partition(queue_.begin(), queue_.end(),
                                           [](const WorkerJob& job) { return !job.state.cancel.is_set(); });
    std::move(cancelled, queue_.end(), std::back_inserter(removed));
    queue_.erase(cancelled, queue_.end());
}

void JobQueue::shut_down() {
    {
        std::lock_guard lock(mutex_);
        shutdown_ = true;
    }
    wake_.notify_all();
}

std::optional<WorkerJob> JobQueue::take() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return shutdown_ || !queue_.empty() || pending_.has_value(); });
    // Shutdown is checked first, so waiting jobs are abandoned.
    if (shutdown_) return std::nullopt;
    if (!queue_.empty()) {
        WorkerJob job = std::move(queue_.front());
        queue_.pop_front();
        return job;
    }
    return std::exchange(pending_, std::nullopt);
}

std::size_t JobQueue::queued_requests() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

bool JobQueue::has_diagnostics_job() const {
    std::lock_guard lock(mutex_);
    return pending_.has_value();
}

}  // namespace oxle::lsp
