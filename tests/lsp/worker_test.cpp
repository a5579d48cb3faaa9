/*
 * Tests the worker loop, which takes request jobs and an optional diagnostics job from a
 * `JobQueue`, analyses each job's workspace, and sends one `WorkerResult` event per job over a
 * bounded channel. `WorkerRun` fills the queue before the worker thread starts, collects a fixed
 * number of results, then shuts the queue down and joins the thread. The tests check the order of
 * results and that one analysis is shared per generation. They also check that cancelled jobs send
 * nothing and that errors and exceptions become the failing job's result. The last two tests call
 * `handle_document_request` and the publication helpers directly.
 */
#include "lsp/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "lint/rule_registry.h"
#include "lsp/protocol.h"
#include "lsp/requests.h"

namespace oxle::lsp {
namespace {

// Builds an open document; the text is held by a shared pointer, and the version is stored as
// given, negative values included.
Document document(std::string uri, std::string path, std::int64_t version, std::string text = "all:\n") {
    return Document{std::move(uri), std::move(path), std::make_shared<const std::string>(std::move(text)), version};
}

json request(int id, const std::string& method) {
    return json{{"id", id}, {"jsonrpc", "2.0"}, {"method", method}, {"params", {{"textDocument", {{"uri", "file:///p/a.mk"}}}}}};
}

// Runs the worker over the jobs queued beforehand and collects the `count` results it sends.
class WorkerRun {
public:
    explicit WorkerRun(WorkerServices services) : services_(std::move(services)) {}

    // Results arrive in the order the worker produces them. The loop stops after `count` results,
    // or earlier if `receive` returns empty. Any later results are never read, and `std::get`
    // throws if an event is not a `WorkerResult`. `shut_down` comes before `join` so the worker
    // loop is told to end before the test waits for its thread.
    std::vector<WorkerResult> run(std::vector<WorkerJob> requests, std::optional<WorkerJob> diagnostics, std::size_t count) {
        auto queue = std::make_shared<JobQueue>();
        for (WorkerJob& job : requests) queue->append_request(std::move(job));
        if (diagnostics) queue->set_diagnostics_job(std::move(*diagnostics));
        auto [sender, receiver] = make_bounded_channel<ServerEvent>(kEventCapacity);
        std::thread worker(worker_loop, std::move(sender), queue, services_);
        std::vector<WorkerResult> results;
        while (results.size() < count) {
            auto event = receiver.receive();
            if (!event) break;
            results.push_back(std::get<WorkerResult>(std::move(*event)));
        }
        queue->shut_down();
        worker.join();
        return results;
    }

private:
    WorkerServices services_;
};

// One open document at version -3; the publication test shows such a version is passed through
// unchanged.
WorkspaceState workspace() {
    WorkspaceState state;
    state.documents.emplace("file:///p/a.mk", document("file:///p/a.mk", "/p/a.mk", -3));
    return state;
}

// The three requests are in generations 1, 1 and 2, and the diagnostics job is in generation 2.
// The two generation-1 requests share one analysis, and the generation-2 request and diagnostics
// job share another, so the count is 2. `entries` is 1 because the analysis maps a single path.
TEST(Worker, OneAnalysisServesEveryJobOfItsGeneration) {
    std::atomic<int> analyses{0};
    WorkerServices services{
        [&](const WorkspaceState&) -> Result<DiagnosticsByPath> {
            ++analyses;
            return DiagnosticsByPath{{"/p/a.mk", FileDiagnostics{"all:\n", {}}}};
        },
        [](const WorkspaceState&, std::string_view method, const json&, const DiagnosticsByPath& analysis) -> Result<json> {
            return json{{"method", method}, {"entries", analysis.size()}};
        }};
    std::vector<WorkerJob> requests;
    requests.push_back(WorkerJob{workspace(), request(1, "textDocument/formatting"), 1});
    requests.push_back(WorkerJob{workspace(), request(2, "textDocument/documentSymbol"), 1});
    requests.push_back(WorkerJob{workspace(), request(3, "textDocument/documentSymbol"), 2});
    auto results = WorkerRun(services).run(std::move(requests), WorkerJob{workspace(), std::nullopt, 2}, 4);
    ASSERT_EQ(results.size(), 4u);
    // Requests go before the diagnostics job; generation 1 and generation 2 each analyse once.
    EXPECT_EQ(results[0].result.value(), (json{{"method", "textDocument/formatting"}, {"entries", 1}}));
    EXPECT_EQ(results[1].request->at("id"), 2);
    EXPECT_EQ(results[2].generation, 2u);
    // The diagnostics job's result carries no request, which is how it is told apart from request
    // results.
    EXPECT_FALSE(results[3].request);
    EXPECT_EQ(analyses, 2);
}

// The first job is cancelled before it starts, so returning the "never asked" error would show up
// as a result. The second job's `cancel` is assigned from `during`, and the analysis sets `during`
// only for that job's two-document workspace. The test shows this cancels the job mid-analysis.
// Only the third job, which nothing cancels, may answer.
TEST(Worker, CancelledJobsLeaveNoResult) {
    CancelFlag during;
    WorkerServices services{[&](const WorkspaceState& state) -> Result<DiagnosticsByPath> {
                                if (state.cancel.is_set()) return std::unexpected(Error("never asked"));
                                if (state.documents.size() == 2) during.set();  // cancelled while analysing
                                return DiagnosticsByPath{};
                            },
                            default_worker_services().answer_request};
    WorkspaceState cancelled = workspace();
    cancelled.cancel.set();
    WorkspaceState cancelled_during = workspace();
    cancelled_during.cancel = during;
    cancelled_during.documents.emplace("file:///p/b.mk", document("file:///p/b.mk", "/p/b.mk", 1));
    std::vector<WorkerJob> requests;
    requests.push_back(WorkerJob{cancelled, request(1, "textDocument/formatting"), 1});
    requests.push_back(WorkerJob{cancelled_during, request(2, "textDocument/formatting"), 2});
    requests.push_back(WorkerJob{workspace(), request(3, "textDocument/formatting"), 3});
    // Asks for one result: any result from a cancelled job would come first and fail the id check.
    auto results = WorkerRun(services).run(std::move(requests), std::nullopt, 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].request->at("id"), 3);
    EXPECT_EQ(results[0].result.value(), json::array());
}

// With no requests, the diagnostics job's result is the analysis error itself, its outermost
// message unchanged.
TEST(Worker, AFailedAnalysisIsTheJobsResult) {
    WorkerServices services{[](const WorkspaceState&) -> Result<DiagnosticsByPath> {
                                return std::unexpected(Error("Failed to determine current directory"));
                            },
                            default_worker_services().answer_request};
    auto results = WorkerRun(services).run({}, WorkerJob{workspace(), std::nullopt, 1}, 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result.error().outermost(), "Failed to determine current directory");
}

// A broken invariant (an exception) in an analysis or in a request's answer fails that job only;
// a failed analysis is not kept, so the next job of the generation analyses again.
TEST(Worker, AFaultFailsItsJobAndTheWorkerGoesOn) {
    // `analyses++ == 0` throws only on the first call. Job 1 fails with the "internal error: "
    // prefix, and job 2 of the same generation analyses again and succeeds (count 2). Job 3 reuses
    // that analysis, but its answer throws `out_of_range`. The diagnostics job reuses the analysis
    // too, so the count stays 2.
    std::atomic<int> analyses{0};
    WorkerServices services{[&](const WorkspaceState&) -> Result<DiagnosticsByPath> {
                                if (analyses++ == 0) throw std::logic_error("analysis broken");
                                return DiagnosticsByPath{};
                            },
                            [](const WorkspaceState&, std::string_view method, const json&,
                               const DiagnosticsByPath&) -> Result<json> {
                                if (method == "textDocument/formatting") throw std::out_of_range("answer broken");
                                return json::array();
                            }};
    std::vector<WorkerJob> requests;
    requests.push_back(WorkerJob{workspace(), request(1, "textDocument/documentSymbol"), 1});
    requests.push_back(WorkerJob{workspace(), request(2, "textDocument/documentSymbol"), 1});
    requests.push_back(WorkerJob{workspace(), request(3, "textDocument/formatting"), 1});
    auto results = WorkerRun(services).run(std::move(requests), WorkerJob{workspace(), std::nullopt, 1}, 4);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].result.error().outermost(), "internal error: analysis broken");
    EXPECT_EQ(results[1].result.value(), json::array());
    EXPECT_EQ(results[2].result.error().outermost(), "internal error: answer broken");
    EXPECT_EQ(results[3].result.value(), json::array());
    EXPECT_EQ(analyses, 2);
}

// Called directly with an empty analysis: formatting an open document gives an empty array. A URI
// that is not in the workspace, or a method that is not handled, gives the errors shown.
TEST(Worker, RequestsForClosedDocumentsOrOtherMethodsFail) {
    WorkspaceState state = workspace();
    const DiagnosticsByPath analysis;
    EXPECT_EQ(handle_document_request(state, "textDocument/formatting", request(1, "")["params"], analysis).value(), json::array());
    json closed{{"textDocument", {{"uri", "file:///p/other.mk"}}}};
    EXPECT_EQ(handle_document_request(state, "textDocument/formatting", closed, analysis).error().outermost(), "Document is not open");
    EXPECT_EQ(handle_document_request(state, "textDocument/hover", request(1, "")["params"], analysis).error().outermost(),
              "Unsupported request");
}

// An open document is published under the URI the client used, percent-encoding included, with its
// version. A path that no open document names gets a URI in which the space and `#` are
// percent-encoded, and no version field.
TEST(Worker, PublicationsNameOpenDocumentsAsTheClientDoes) {
    DocumentStore documents;
    documents.emplace("file:///p/a%2Emk", document("file:///p/a%2Emk", "/p/a.mk", -3));
    DiagnosticsByPath analysis;
    analysis["/p/inc dir/x#.mk"] = FileDiagnostics{"x\n", {}};
    analysis["/p/a.mk"] = FileDiagnostics{"all:\n", {}};
    lint::Diagnostic finding;
    finding.code = "MK101";
    finding.message = "Line too long";
    finding.line = 1;
    finding.column = 1;
    analysis["/p/inc dir/x#.mk"].diagnostics.push_back(finding);
    json expected_finding{{"code", "MK101"},
                          {"codeDescription", {{"href", lint::rule_doc_url("MK101")}}},
                          {"message", "Line too long"},
                          {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                          {"severity", 2},
                          {"source", "oxle"}};
    EXPECT_EQ(publish_notifications(analysis, documents),
              json::array({notification_message("textDocument/publishDiagnostics",
                                                {{"diagnostics", json::array()}, {"uri", "file:///p/a%2Emk"}, {"version", -3}}),
                           notification_message("textDocument/publishDiagnostics",
                                                {{"diagnostics", json::array({expected_finding})},
                                                 {"uri", "file:///p/inc%20dir/x%23.mk"}})}));
    // A finding of the server's own has no documentation link.
    finding.code = "configuration";
    // An `Error` severity is published as LSP severity 1.
    finding.severity = lint::Severity::Error;
    EXPECT_FALSE(diagnostic_to_lsp("x\n", finding).contains("codeDescription"));
    EXPECT_EQ(diagnostic_to_lsp("x\n", finding)["severity"], 1);
}

}  // namespace
}  // namespace oxle::lsp
