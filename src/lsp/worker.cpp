#include "lsp/worker.h"

#include <optional>
#include <type_traits>
#include <utility>

#include "base/fault_barrier.h"
#include "base/paths.h"
#include "lsp/file_uri.h"
#include "lsp/protocol.h"
#include "lsp/requests.h"

namespace oxle::lsp {

namespace {

// The analysis of one generation, shared by every job of it.
struct AnalysisCache {
    std::optional<DiagnosticsByPath> analysis;
    std::uint64_t generation = 0;
};

const Document* open_document_at(const DocumentStore& documents, std::string_view path) {
    for (const auto& [uri, document] : documents) {
        if (same_path(document.path, path)) return &document;
    }
    return nullptr;
}

json publish_params(const std::string& path, const FileDiagnostics& entry, const DocumentStore& documents) {
    const TextPositions positions(entry.text);
    json diagnostics = json::array();
    for (const lint::Diagnostic& diagnostic : entry.diagnostics) diagnostics.push_back(diagnostic_to_lsp(positions, diagnostic));
    const Document* document = open_document_at(documents, path);
    json params{{"diagnostics", std::move(diagnostics)}, {"uri", document ? document->uri : file_uri_for_path(path)}};
    if (document) params["version"] = document->version;
    return params;
}

// The outcome of one step of a job, a fault (an exception) included: it fails that job alone, which
// the loop answers or reports, and the worker goes on with the next.
template <class Step>
auto guarded(Step&& step) -> std::invoke_result_t<Step> {
    auto outcome = contain_fault(std::forward<Step>(step));
    if (!outcome) return std::unexpected(Error(std::move(outcome.error())));
    return std::move(*outcome);
}

// The analysis for the job: the cached one of its generation, or a fresh one. None when the job
// was cancelled meanwhile (the cache is then emptied); an error when the analysis failed.
std::optional<Result<const DiagnosticsByPath*>> analysis_for(const WorkerJob& job, AnalysisCache& cache,
                                                             const WorkerServices& services) {
    if (cache.analysis && cache.generation == job.generation) return Result<const DiagnosticsByPath*>(&*cache.analysis);
    auto analysis = guarded([&] { return services.analyze(job.state); });
    if (job.state.cancel.is_set()) {
        cache.analysis.reset();
        return std::nullopt;
    }
    if (!analysis) return Result<const DiagnosticsByPath*>(std::unexpected(std::move(analysis.error())));
    cache.analysis = std::move(*analysis);
    cache.generation = job.generation;
    return Result<const DiagnosticsByPath*>(&*cache.analysis);
}

Result<json> job_result(const WorkerJob& job, const DiagnosticsByPath& analysis, const WorkerServices& services) {
    if (!job.request) return guarded([&]() -> Result<json> { return publish_notifications(analysis, job.state.documents); });
    const json& method = member(*job.request, "method");
    return guarded([&] {
        return services.answer_request(job.state, method.is_string() ? method.get_ref<const std::string&>() : "",
                                       member(*job.request, "params"), analysis);
    });
}

json fault_log_message(std::string_view path, std::string_view fault) {
    return notification_message("window/logMessage",
                                json{{"message", fmt::format("Oxle could not analyze {}: {}", path, fault)}, {"type", 1}});
}

}  // namespace

WorkerServices default_worker_services() {
    return WorkerServices{[](const WorkspaceState& state) { return analyze_open_documents(state); },
                          handle_document_request};
}

void worker_loop(EventSender events, std::shared_ptr<JobQueue> queue, WorkerServices services) {
    AnalysisCache cache;
    while (std::optional<WorkerJob> job = queue->take()) {
        if (job->state.cancel.is_set()) continue;
        auto analysis = analysis_for(*job, cache, services);
        if (!analysis) continue;
        Result<json> result = *analysis ? job_result(*job, ***analysis, services)
                                        : Result<json>(std::unexpected(std::move(analysis->error())));
        if (!events.send(WorkerResult{std::move(job->request), std::move(result), job->generation})) return;
    }
}

json publish_notifications(const DiagnosticsByPath& analysis, const DocumentStore& documents) {
    json notifications = json::array();
    for (const auto& [path, entry] : analysis) {
        notifications.push_back(notification_message("textDocument/publishDiagnostics", publish_params(path, entry, documents)));
        // The loop writes every notification of the list, and records only those with a URI as
        // published, so the log message travels with the findings it explains.
        if (entry.fault) notifications.push_back(fault_log_message(path, *entry.fault));
    }
    return notifications;
}

}  // namespace oxle::lsp
