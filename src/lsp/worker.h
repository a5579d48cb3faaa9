#pragma once
// The worker thread: the one place where the server analyses Makefiles and answers document
// requests. It takes jobs from the JobQueue one at a time and sends each outcome to the server
// loop as a WorkerResult; it never writes to standard output.

#include <functional>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "lsp/analysis.h"
#include "lsp/jobs.h"
#include "lsp/server_event.h"

namespace oxle::lsp {

// What the worker runs for its jobs. The program uses analyze_open_documents and
// handle_document_request; tests put in their own to hold a job at a chosen point.
struct WorkerServices {
    std::function<Result<DiagnosticsByPath>(const WorkspaceState&)> analyze;
    std::function<Result<json>(const WorkspaceState&, std::string_view method, const json& params,
                               const DiagnosticsByPath& analysis)>
        answer_request;
};

WorkerServices default_worker_services();

// Runs jobs until the queue is shut down or a send fails because the loop is gone. One analysis
// serves every job of its generation; a job whose flag is set is dropped without a result. A
// fault (an exception) in a job's analysis or answer is that job's failure, never the worker's end.
void worker_loop(EventSender events, std::shared_ptr<JobQueue> queue, WorkerServices services);

// One textDocument/publishDiagnostics notification per entry of the analysis, in path order:
// an open document's under the URI the client used and with its version, any other file's under
// file_uri_for_path and without a version. A document whose analysis met a fault is followed by
// a window/logMessage (type 1) that names it and the fault.
json publish_notifications(const DiagnosticsByPath& analysis, const DocumentStore& documents);

}  // namespace oxle::lsp
