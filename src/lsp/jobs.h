#pragma once
// The hand-over between the server loop and its worker thread: the workspace snapshot a job works
// on, the flags that cancel jobs, and the queue that carries them.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lsp/documents.h"
#include "lsp/json_body.h"

namespace oxle::lsp {

// A shared flag, clear when made and never cleared once set. The loop sets it; the worker and the
// analysis only read it, between steps. Copies share the flag.
class CancelFlag {
public:
    CancelFlag() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    // The flag orders nothing else: what a job reads travels in its snapshot.
    void set() const { flag_->store(true, std::memory_order_relaxed); }
    bool is_set() const { return flag_->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

// What one job sees of the workspace. A copy shares the flag and the documents' texts and copies
// the rest, so later changes of the loop's own state never reach a job's snapshot.
struct WorkspaceState {
    std::optional<std::string> config_path;  // --config
    CancelFlag cancel;                       // in the loop's own state: the current generation's flag
    DocumentStore documents;
    bool no_config = false;     // --no-config
    bool code_actions = false;  // the client takes code actions with workspace edits
};

struct WorkerJob {
    WorkspaceState state;          // its `cancel` cancels the job
    std::optional<json> request;   // a document request as received; none for a diagnostics job
    std::uint64_t generation = 0;  // the loop's generation when the job was made
};

// Jobs waiting for the worker: document requests first in first out, and one slot for the
// diagnostics job, where a newer job replaces a waiting one. One mutex guards it all; neither side
// holds it while analysing or writing.
class JobQueue {
public:
    void append_request(WorkerJob job);
    // Puts the diagnostics job into the slot, dropping the one that waited there.
    void set_diagnostics_job(WorkerJob job);
    // Removes the queued requests whose flags are set; the others keep their order.
    void remove_cancelled_requests();
    // After this, take() returns nothing, even while jobs wait.
    void shut_down();
    // The next job, waiting for one: a queued request before the diagnostics job. None once shut down.
    std::optional<WorkerJob> take();

    // What waits, for tests: the queued requests and whether the slot is filled.
    std::size_t queued_requests() const;
    bool has_diagnostics_job() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<WorkerJob> queue_;
    std::optional<WorkerJob> pending_;
    bool shutdown_ = false;
};

}  // namespace oxle::lsp
