/*
 * Keeps the loop's copy of the workspace and hands snapshots of it to the JobQueue. Each accepted
 * document notification bumps generation_ and hands over a fresh diagnostics job, and each
 * document request is queued with its own CancelFlag and remembered in pending_requests_ under its
 * id key. Worker results come back through handle_worker_result, and a request is answered only
 * while its key is still pending, so late results of cancelled requests are dropped. Content
 * changes raise min_valid_generation_ to discard diagnostics of older text, and published_uris_
 * records which documents need an empty publication once they drop out.
 */
#include "lsp/scheduler.h"

#include <utility>

#include <fmt/format.h>

#include "lsp/message_writer.h"
#include "lsp/positions.h"
#include "lsp/protocol.h"

namespace oxle::lsp {

namespace {

// A change of what the documents say, which invalidates work on older generations.
bool changes_content(std::string_view method) {
    return method == "textDocument/didOpen" || method == "textDocument/didChange" || method == "textDocument/didClose";
}

json empty_publication(const std::string& uri) {
    return notification_message("textDocument/publishDiagnostics", json{{"diagnostics", json::array()}, {"uri", uri}});
}

json show_error_message(std::string text) {
    return notification_message("window/showMessage", json{{"message", std::move(text)}, {"type", 1}});
}

}  // namespace

Scheduler::Scheduler(std::shared_ptr<JobQueue> queue, ByteSink& out, std::optional<std::string> config_path, bool no_config)
    : queue_(std::move(queue)), out_(out) {
    workspace_.config_path = std::move(config_path);
    workspace_.no_config = no_config;
}

Result<void> Scheduler::write(const json& message) { return write_message(out_, message); }

Result<void> Scheduler::handle_document_notification(std::string_view method, const json& params) {
    auto changed = apply_document_notification(workspace_.documents, method, params);
    // A rejected notification is shown to the user instead of failing the loop, and the workspace
    // and generation stay unchanged.
    if (!changed) return write(show_error_message(changed.error().outermost()));
    // A notification that changes nothing keeps the current generation and queues no new job.
    if (!*changed) return {};
    ++generation_;
    if (changes_content(method)) {
        // The old flag is set before a fresh one replaces it. Snapshots already handed out share
        // the old flag and see the cancellation, while later snapshots start uncancelled.
        workspace_.cancel.set();
        workspace_.cancel = CancelFlag();
        if (auto answered = cancel_pending_requests(error_code::kContentModified, "Document content changed"); !answered) {
            return answered;
        }
        // From now on, results of earlier generations are ignored; for example, after generations
        // 3 and 4 both change content, a late diagnostics result for generation 3 is dropped.
        min_valid_generation_ = generation_;
    }
    // Only requests answered above are dropped: after a save or a workspace notification the
    // queued requests stay, since nothing else would ever answer them.
    queue_->remove_cancelled_requests();
    // Hands over a diagnostics job for a copy of the current workspace with no request message,
    // tagged with the new generation.
    queue_->set_diagnostics_job(WorkerJob{workspace_, std::nullopt, generation_});
    return {};
}

Result<void> Scheduler::submit_document_request(const json& message) {
    const json& id = member(message, "id");
    const json& method = member(message, "method");
    const json& params = member(message, "params");
    // Code actions the client did not enable are answered with an empty list at once and are never
    // queued or tracked.
    if (method == "textDocument/codeAction" && !workspace_.code_actions) return write(result_response(id, json::array()));
    std::string key = request_id_key(id);
    // With 64 requests pending, the 65th is refused. The id 7 is refused while 7 is pending, but
    // the string "7" is a different key and is accepted.
    if (pending_requests_.size() >= kMaxPendingRequests || pending_requests_.contains(key)) {
        return write(error_response(id, error_code::kInvalidRequest, "Too many requests or duplicate request ID"));
    }
    const json& uri = member(member(params, "textDocument"), "uri");
    auto document = uri.is_string() ? workspace_.documents.find(uri.get_ref<const std::string&>()) : workspace_.documents.end();
    if (document == workspace_.documents.end()) {
        return write(error_response(id, error_code::kInvalidParams, "Document is not open"));
    }
    if (method == "textDocument/codeAction") {
        // The range is validated here only so that a bad range is answered with InvalidParams at
        // once; the worker receives the whole message.
        if (auto range = code_action_range(*document->second.text, params); !range) {
            return write(error_response(id, error_code::kInvalidParams, range.error().outermost()));
        }
    }
    // Each request gets its own flag in its own snapshot, so cancelling it touches neither
    // diagnostics nor other requests.
    CancelFlag cancel;
    WorkspaceState snapshot = workspace_;
    snapshot.cancel = cancel;
    pending_requests_.insert_or_assign(std::move(key), PendingRequest{id, cancel});
    // The job carries the current generation with the full request message.
    queue_->append_request(WorkerJob{std::move(snapshot), message, generation_});
    return {};
}

Result<void> Scheduler::cancel_request(const json& params) {
    auto entry = pending_requests_.find(request_id_key(member(params, "id")));
    // An id that is not pending, whether already answered or never seen, is ignored without a
    // reply.
    if (entry == pending_requests_.end()) return {};
    PendingRequest request = std::move(entry->second);
    // The entry is erased before the answer is written, so the worker's later result finds no
    // entry and answer_request_result drops it.
    pending_requests_.erase(entry);
    request.cancel.set();
    queue_->remove_cancelled_requests();
    return write(error_response(std::move(request.id), error_code::kRequestCancelled, "Request cancelled"));
}

Result<void> Scheduler::cancel_pending_requests(std::int32_t code, std::string_view message) {
    // Swapping the map out empties pending_requests_ before any answer is written, so results that
    // arrive later find no entry.
    std::map<std::string, PendingRequest> requests = std::exchange(pending_requests_, {});
    for (auto& [key, request] : requests) {
        request.cancel.set();
        if (auto written = write(error_response(std::move(request.id), code, std::string(message))); !written) return written;
    }
    return {};
}

Result<void> Scheduler::shut_down() {
    // Setting the shared flag abandons the running diagnostics job, and shut_down_ makes
    // publish_diagnostics_result drop every later diagnostics result.
    workspace_.cancel.set();
    shut_down_ = true;
    return cancel_pending_requests(error_code::kRequestCancelled, "Server shutting down");
}

Result<void> Scheduler::handle_worker_result(WorkerResult result) {
    if (result.request) return answer_request_result(result);
    return publish_diagnostics_result(result);
}

Result<void> Scheduler::answer_request_result(WorkerResult& result) {
    auto entry = pending_requests_.find(request_id_key(member(*result.request, "id")));
    // Results for requests that were cancelled or already answered are dropped here.
    if (entry == pending_requests_.end()) return {};
    json id = std::move(entry->second.id);
    pending_requests_.erase(entry);
    // A failed request becomes an InternalError carrying the outermost error message.
    if (!result.result) return write(error_response(std::move(id), error_code::kInternalError, result.result.error().outermost()));
    return write(result_response(std::move(id), std::move(*result.result)));
}

Result<void> Scheduler::publish_diagnostics_result(WorkerResult& result) {
    // A result computed for text older than the last content change, or one arriving after
    // shutdown, is discarded.
    if (result.generation < min_valid_generation_ || shut_down_) return {};
    if (!result.result) {
        // A failed analysis clears every earlier publication (nothing is kept) and forgets them
        // before reporting the error.
        if (auto cleared = clear_published({}); !cleared) return cleared;
        published_uris_.clear();
        return write(show_error_message(fmt::format("Oxle analysis failed: {}", result.result.error().outermost())));
    }
    if (!result.result->is_array()) return std::unexpected(Error("Invalid worker response"));
    return publish_diagnostics(*result.result);
}

Result<void> Scheduler::publish_diagnostics(const json& notifications) {
    // The batch's URIs are gathered first so only documents missing from it are cleared. For
    // example, a last set {a, b} followed by a batch for {b, c} writes one empty publication for
    // a, then the notifications for b and c.
    std::set<std::string> uris;
    for (const json& notification : notifications) {
        const json& uri = member(member(notification, "params"), "uri");
        if (uri.is_string()) uris.insert(uri.get<std::string>());
    }
    if (auto cleared = clear_published(uris); !cleared) return cleared;
    for (const json& notification : notifications) {
        if (auto written = write(notification); !written) return written;
    }
    // The record is replaced only after every write succeeded.
    published_uris_ = std::move(uris);
    return {};
}

// Empty publications for the URIs published last time that `keep` does not hold, in order.
Result<void> Scheduler::clear_published(const std::set<std::string>& keep) {
    for (const std::string& uri : published_uris_) {
        if (keep.contains(uri)) continue;
        if (auto written = write(empty_publication(uri)); !written) return written;
    }
    return {};
}

}  // namespace oxle::lsp
