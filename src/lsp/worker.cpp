#include "lsp/worker.h"

#include <optional>
#include <utility>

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

// The analysis for the job: the cached one of its generation, or a fresh one. None when the job
// was cancelled meanwhile (the cache is then emptied); an error when the analysis failed.
std::optional<Result<const DiagnosticsByPath*>> analysis_for(const WorkerJob& job, AnalysisCache& cache,
                                                             const WorkerServices& services) {
    if (cache.analysis && cache.generation == job.generation) return Result<const DiagnosticsByPath*>(&*cache.analysis);
    auto analysis = services.analyze(job.state);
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
    if (!job.request) return publish_notifications(analysis, job.state.documents);
    const json& method = member(*job.request, "method");
    return services.answer_request(job.state, method.is_string() ? method.get_ref<const std::string&>() : "",
                                   member(*job.request, "params"), analysis);
}

}  // namespace

WorkerServices default_worker_services() { return WorkerServices{analyze_open_documents, handle_document_request}; }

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
    }
    return notifications;
}

}  // namespace oxle::lsp
