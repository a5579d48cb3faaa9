/*
 * Tests the Scheduler, which turns document notifications and requests into jobs on a shared
 * JobQueue and writes answers and diagnostics to an output sink. The fixture stands in for the
 * worker: take pulls the next job, and handle_worker_result hands back the job's request and
 * generation. That lets the scheduler drop results from superseded work or from requests already
 * answered. At most 64 requests wait, notifications raise a generation counter and may cancel
 * running work, and waiting requests leave the queue ahead of the diagnostics job.
 */
#include "lsp/scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/protocol.h"
#include "lsp_test_support.h"
#include "support/scratch_dir.h"

namespace oxle::lsp {
namespace {

using testing::MemorySink;

// The scheduler with its queue and output, and a hand that plays the worker: jobs are taken and
// answered one at a time, in the order the test chooses.
class SchedulerTest : public ::testing::Test {
protected:
    // queue_ and out_ are declared before scheduler_, so both exist when the scheduler is built
    // with them.
    SchedulerTest() : queue_(std::make_shared<JobQueue>()), scheduler_(queue_, out_, std::nullopt, false) {}

    std::string uri(const std::string& name) const { return "file://" + dir_.path() + "/" + name; }

    // Every document opens with the text "all:\n". A failed ASSERT here returns from this helper
    // only.
    void open(const std::string& name, int version = 1) {
        json params{{"textDocument", {{"uri", uri(name)}, {"version", version}, {"text", "all:\n"}}}};
        ASSERT_TRUE(scheduler_.handle_document_notification("textDocument/didOpen", params));
    }
    void change(const std::string& name, int version) {
        // The empty contentChanges leave the text as it is; only the version changes.
        json params{{"textDocument", {{"uri", uri(name)}, {"version", version}}}, {"contentChanges", json::array()}};
        ASSERT_TRUE(scheduler_.handle_document_notification("textDocument/didChange", params));
    }
    json request(json id, const std::string& method = "textDocument/formatting", const std::string& name = "a.mk") {
        // Requests default to formatting a.mk, which must be open for the request to be queued
        // rather than refused.
        return json{{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"method", method}, {"params", {{"textDocument", {{"uri", uri(name)}}}}}};
    }
    // This only asserts that submitting returned success. A refused request also returns success,
    // and its error answer shows up in out_.
    void submit(json id) { ASSERT_TRUE(scheduler_.submit_document_request(request(std::move(id)))); }

    // The next job as the worker would take it (the queue is never empty here).
    WorkerJob take() {
        // A taken job no longer counts toward queued_requests or has_diagnostics_job.
        auto job = queue_->take();
        EXPECT_TRUE(job);
        return std::move(*job);
    }
    // The result a worker would send for a job.
    static WorkerResult result_of(WorkerJob job, Result<json> value) {
        // The result carries back the job's own generation, which is how the scheduler tells
        // current results from superseded ones.
        return WorkerResult{std::move(job.request), std::move(value), job.generation};
    }
    static json publication(const std::string& uri) {
        // Every publication here is empty, so one that clears a file looks the same as one that
        // reports it.
        return notification_message("textDocument/publishDiagnostics", json{{"diagnostics", json::array()}, {"uri", uri}});
    }

    oxle::testing::ScratchDir dir_;
    MemorySink out_;
    std::shared_ptr<JobQueue> queue_;
    Scheduler scheduler_;
};

TEST_F(SchedulerTest, AtMostSixtyFourRequestsWaitAndIdsAreDistinct) {
    open("a.mk");
    // Ids 0 to 63 fill the bound of 64. After that each further request is refused with the same
    // message, whether its id is new (64, "7") or already waiting (7).
    for (int id = 0; id < 64; ++id) submit(id);
    submit(64);
    submit("7");  // the string "7" is another id than the number 7...
    submit(7);    // ...which is pending already
    EXPECT_EQ(queue_->queued_requests(), 64u);
    const json refused = error_response(64, -32600, "Too many requests or duplicate request ID");
    EXPECT_EQ(out_.take_messages(), (std::vector<json>{refused, error_response("7", -32600, "Too many requests or duplicate request ID"),
                                                       error_response(7, -32600, "Too many requests or duplicate request ID")}));
    // Once one is answered, there is room again.
    WorkerJob job = take();
    // The first job taken is request 0, the oldest. Answering it frees one place, so 64 is then
    // accepted, and nothing is written besides request 0's result.
    ASSERT_TRUE(scheduler_.handle_worker_result(result_of(std::move(job), json::array())));
    submit(64);
    EXPECT_EQ(out_.take_messages(), std::vector<json>{result_response(0, json::array())});
}

TEST_F(SchedulerTest, RequestsThatCannotBeQueued) {
    // Before enable_code_actions, a code action is answered at once with an empty array, even for
    // a closed document. After it, the request is checked like any other.
    ASSERT_TRUE(scheduler_.submit_document_request(request(1, "textDocument/codeAction", "closed.mk")));
    scheduler_.enable_code_actions();
    ASSERT_TRUE(scheduler_.submit_document_request(request(2, "textDocument/codeAction", "closed.mk")));
    json no_uri{{"jsonrpc", "2.0"}, {"id", 3}, {"method", "textDocument/formatting"}, {"params", {{"textDocument", {{"uri", 5}}}}}};
    // A URI that is not a string counts as not open.
    ASSERT_TRUE(scheduler_.submit_document_request(no_uri));
    open("a.mk");
    json reversed = request(4, "textDocument/codeAction");
    reversed["params"]["range"] = {{"start", {{"line", 1}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}};
    // The reversed range is caught at submission and never reaches the queue. queued_requests
    // counts requests only, so the diagnostics job from open is not included.
    ASSERT_TRUE(scheduler_.submit_document_request(reversed));
    EXPECT_EQ(out_.take_messages(), (std::vector<json>{result_response(1, json::array()),
                                                       error_response(2, -32602, "Document is not open"),
                                                       error_response(3, -32602, "Document is not open"),
                                                       error_response(4, -32602, "Reversed code action range")}));
    EXPECT_EQ(queue_->queued_requests(), 0u);
}

TEST_F(SchedulerTest, CancellingAQueuedRequest) {
    open("a.mk");
    submit(7);
    submit("7");
    // Cancelling removes the numeric 7 and answers it at once with -32800; the string "7" stays
    // queued.
    ASSERT_TRUE(scheduler_.cancel_request(json{{"id", 7}}));
    ASSERT_TRUE(scheduler_.cancel_request(json{{"id", 8}}));  // not pending: nothing is written
    EXPECT_EQ(out_.take_messages(), std::vector<json>{error_response(7, -32800, "Request cancelled")});
    EXPECT_EQ(queue_->queued_requests(), 1u);
    WorkerJob job = take();
    EXPECT_EQ(job.request->at("id"), "7");
    ASSERT_TRUE(scheduler_.handle_worker_result(result_of(std::move(job), json::array())));
    // A result of the cancelled request that still comes is dropped.
    ASSERT_TRUE(scheduler_.handle_worker_result(WorkerResult{request(7), json::array(), 1}));
    EXPECT_EQ(out_.take_messages(), std::vector<json>{result_response("7", json::array())});
}

TEST_F(SchedulerTest, SavesAndWorkspaceNotificationsKeepQueuedRequests) {
    open("a.mk");
    submit(1);
    // With empty params, none of these notifications writes anything or drops the waiting request.
    for (const char* method : {"textDocument/didSave", "workspace/didChangeWatchedFiles", "workspace/didChangeConfiguration"}) {
        ASSERT_TRUE(scheduler_.handle_document_notification(method, json::object()));
    }
    EXPECT_TRUE(out_.take_messages().empty());
    // The request is still waiting, ahead of the one diagnostics job, and is answered.
    EXPECT_EQ(queue_->queued_requests(), 1u);
    WorkerJob job = take();
    ASSERT_TRUE(job.request);
    ASSERT_TRUE(scheduler_.handle_worker_result(result_of(std::move(job), json::array())));
    EXPECT_EQ(out_.take_messages(), std::vector<json>{result_response(1, json::array())});
    WorkerJob diagnostics = take();
    EXPECT_FALSE(diagnostics.request);
    // open gave generation 1 and each of the three notifications raised it, to 4. The single
    // diagnostics job carries that latest generation.
    EXPECT_EQ(diagnostics.generation, 4u);
    EXPECT_FALSE(queue_->has_diagnostics_job());
}

TEST_F(SchedulerTest, AContentChangeAnswersPendingRequestsAndSupersedesOlderWork) {
    open("a.mk");
    WorkerJob running = take();  // the diagnostics job of generation 1, now busy
    submit(1);
    change("a.mk", 2);
    change("a.mk", 3);
    change("a.mk", 4);
    // The first change set the running job's cancel flag and answered the waiting request with
    // -32801.
    EXPECT_TRUE(running.state.cancel.is_set());
    EXPECT_EQ(out_.take_messages(), std::vector<json>{error_response(1, -32801, "Document content changed")});
    EXPECT_EQ(queue_->queued_requests(), 0u);
    // The three changes leave one job: generation 4, document version 4, and a cancel flag of its
    // own that is not set.
    WorkerJob latest = take();
    EXPECT_EQ(latest.generation, 4u);
    EXPECT_FALSE(latest.state.cancel.is_set());
    EXPECT_EQ(latest.state.documents.at(uri("a.mk")).version, 4);
    // The older generation's result is never published; the latest one is.
    ASSERT_TRUE(scheduler_.handle_worker_result(result_of(std::move(running), json::array({publication("x")}))));
    ASSERT_TRUE(scheduler_.handle_worker_result(result_of(std::move(latest), json::array({publication(uri("a.mk"))}))));
    EXPECT_EQ(out_.take_messages(), std::vector<json>{publication(uri("a.mk"))});
}

TEST_F(SchedulerTest, ASaveDoesNotStopTheRunningAnalysis) {
    open("a.mk");
    WorkerJob running = take();
    // The save queues new diagnostics work without cancelling the running job.
    ASSERT_TRUE(scheduler_.handle_document_notification("textDocument/didSave", json::object()));
    EXPECT_FALSE(running.state.cancel.is_set());
    WorkerJob next = take();
    ASSERT_TRUE(scheduler_.handle_worker_result(result_of(std::move(running), json::array({publication("file:///a")}))));
    ASSERT_TRUE(scheduler_.handle_worker_result(result_of(std::move(next), json::array({publication("file:///b")}))));
    // The second result no longer reports a, so a is cleared with an empty publication before b is
    // published.
    EXPECT_EQ(out_.take_messages(), (std::vector<json>{publication("file:///a"), publication("file:///a"), publication("file:///b")}));
}

TEST_F(SchedulerTest, PublicationsClearFilesNoLongerReported) {
    open("a.mk");
    // Publications are written in the order given: b, then a.
    ASSERT_TRUE(scheduler_.handle_worker_result(WorkerResult{std::nullopt, json::array({publication("file:///b"), publication("file:///a")}), 1}));
    // b was reported before and is missing now, so it is cleared first; then a is published.
    ASSERT_TRUE(scheduler_.handle_worker_result(WorkerResult{std::nullopt, json::array({publication("file:///a")}), 1}));
    // A failed analysis clears a, the one file still reported, and then shows an error message
    // (type 1) with the failure's text.
    ASSERT_TRUE(scheduler_.handle_worker_result(WorkerResult{std::nullopt, std::unexpected(Error("disk on fire")), 1}));
    EXPECT_EQ(out_.take_messages(),
              (std::vector<json>{publication("file:///b"), publication("file:///a"), publication("file:///b"), publication("file:///a"),
                                 publication("file:///a"),
                                 notification_message("window/showMessage", {{"message", "Oxle analysis failed: disk on fire"}, {"type", 1}})}));
    // A value that is neither an array nor an error makes handle_worker_result itself fail.
    auto invalid = scheduler_.handle_worker_result(WorkerResult{std::nullopt, json::object(), 1});
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().outermost(), "Invalid worker response");
}

TEST_F(SchedulerTest, RejectedNotificationsAreShownAndMakeNoJob) {
    json params{{"textDocument", {{"uri", "untitled:1"}, {"version", 1}, {"text", ""}}}};
    // A non-file URI is refused with a shown message and makes no diagnostics job.
    ASSERT_TRUE(scheduler_.handle_document_notification("textDocument/didOpen", params));
    EXPECT_EQ(out_.take_messages(), std::vector<json>{notification_message(
                                        "window/showMessage", {{"message", "Only local file URIs are supported"}, {"type", 1}})});
    EXPECT_FALSE(queue_->has_diagnostics_job());
    // A close of a document that is not open changes nothing either.
    ASSERT_TRUE(scheduler_.handle_document_notification("textDocument/didClose", {{"textDocument", {{"uri", uri("x.mk")}}}}));
    EXPECT_FALSE(queue_->has_diagnostics_job());
}

TEST_F(SchedulerTest, ShutdownAnswersPendingRequestsAndDropsLaterDiagnostics) {
    open("a.mk");
    WorkerJob diagnostics = take();
    submit(2);
    submit(1);
    // Shutdown cancels the running diagnostics job and answers the waiting requests with -32800:
    // first 1, then 2, the reverse of the order they were sent.
    ASSERT_TRUE(scheduler_.shut_down());
    EXPECT_TRUE(diagnostics.state.cancel.is_set());
    EXPECT_EQ(out_.take_messages(), (std::vector<json>{error_response(1, -32800, "Server shutting down"),
                                                       error_response(2, -32800, "Server shutting down")}));
    // After shutdown, a diagnostics result publishes nothing.
    ASSERT_TRUE(scheduler_.handle_worker_result(result_of(std::move(diagnostics), json::array({publication("file:///a")}))));
    EXPECT_TRUE(out_.take_messages().empty());
}

TEST_F(SchedulerTest, AFailedWriteIsReturned) {
    open("a.mk");
    submit(1);
    // From here every write fails, so the -32800 answer to the cancellation cannot be written and
    // cancel_request returns the write error.
    out_.fail_from_now_on();
    auto outcome = scheduler_.cancel_request(json{{"id", 1}});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().outermost(), "Failed to write to standard output: Broken pipe (os error 32)");
}

}  // namespace
}  // namespace oxle::lsp
