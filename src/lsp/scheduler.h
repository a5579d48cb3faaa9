#pragma once
// The server loop's side of background work: generations of the workspace, the document requests
// handed to the worker and not yet answered, their cancellation, and the answers and publications
// made from the worker's results. Used on the loop's thread only; every message goes out through
// the loop's sink, and a failed write is returned at once.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/error.h"
#include "lsp/byte_streams.h"
#include "lsp/jobs.h"
#include "lsp/server_event.h"

namespace oxle::lsp {

// Requests handed to the worker and not yet answered, at most.
inline constexpr std::size_t kMaxPendingRequests = 64;

class Scheduler {
public:
    Scheduler(std::shared_ptr<JobQueue> queue, ByteSink& out, std::optional<std::string> config_path, bool no_config);

    void enable_code_actions() { workspace_.code_actions = true; }
    bool code_actions() const { return workspace_.code_actions; }

    // didOpen, didChange, didClose, didSave, didChangeWatchedFiles, didChangeConfiguration.
    Result<void> handle_document_notification(std::string_view method, const json& params);
    // codeAction, formatting and documentSymbol requests (the whole message).
    Result<void> submit_document_request(const json& message);
    // $/cancelRequest.
    Result<void> cancel_request(const json& params);
    // The shutdown request: the running diagnostics job is abandoned, every pending request is
    // answered "Server shutting down", and later diagnostics are never published.
    Result<void> shut_down();
    // Answers a request or publishes diagnostics; fails with "Invalid worker response" for a
    // diagnostics result that is neither a failure nor an array.
    Result<void> handle_worker_result(WorkerResult result);

private:
    struct PendingRequest {
        json id;
        CancelFlag cancel;
    };

    Result<void> write(const json& message);
    Result<void> cancel_pending_requests(std::int32_t code, std::string_view message);
    Result<void> answer_request_result(WorkerResult& result);
    Result<void> publish_diagnostics_result(WorkerResult& result);
    Result<void> publish_diagnostics(const json& notifications);
    Result<void> clear_published(const std::set<std::string>& keep);

    std::shared_ptr<JobQueue> queue_;
    ByteSink& out_;
    WorkspaceState workspace_;
    std::uint64_t generation_ = 0;
    std::uint64_t min_valid_generation_ = 0;
    std::map<std::string, PendingRequest> pending_requests_;  // by request_id_key
    std::set<std::string> published_uris_;
    bool shut_down_ = false;
};

}  // namespace oxle::lsp
