/*
 * Runs the language server. serve starts a reader thread and a worker thread that both post
 * ServerEvents into one bounded channel, and run_language_server feeds each event to ServerLoop on
 * the calling thread until a Stop or an error. ServerLoop validates each JSON-RPC message and
 * enforces the order initialize, running, shutdown, exit. It answers initialize and shutdown
 * itself and passes document notifications, document requests, cancellations and worker results to
 * the Scheduler. Every outgoing message is written on that one thread to the same sink.
 */
#include "lsp/server.h"

#include <array>
#include <thread>
#include <utility>

#include <unistd.h>

#include "base/overloaded.h"
#include "lsp/capabilities.h"
#include "lsp/message_reader.h"
#include "lsp/message_writer.h"
#include "lsp/protocol.h"
#include "lsp/scheduler.h"

namespace oxle::lsp {

namespace {

// A request naming any of these is answered InvalidRequest before the lifecycle is checked.
constexpr std::array<std::string_view, 9> kNotificationOnlyMethods = {
    "exit",
    "initialized",
    "$/cancelRequest",
    "textDocument/didOpen",
    "textDocument/didSave",
    "textDocument/didClose",
    "textDocument/didChange",
    "workspace/didChangeWatchedFiles",
    "workspace/didChangeConfiguration",
};

// Once the server is running, these notifications go to Scheduler::handle_document_notification.
constexpr std::array<std::string_view, 6> kDocumentNotifications = {
    "textDocument/didOpen",  "textDocument/didChange",          "textDocument/didClose",
    "textDocument/didSave",  "workspace/didChangeWatchedFiles", "workspace/didChangeConfiguration",
};

// Once the server is running, these requests are queued for the worker; sent as notifications,
// they are ignored.
constexpr std::array<std::string_view, 3> kDocumentRequests = {
    "textDocument/codeAction",
    "textDocument/formatting",
    "textDocument/documentSymbol",
};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& methods, std::string_view method) {
    for (std::string_view listed_method : methods) {
        if (listed_method == method) return true;
    }
    return false;
}

// An id as JSON-RPC allows it: null, a string, or an integer written without fraction or exponent.
bool valid_id(const json& id) { return id.is_null() || id.is_string() || id.is_number_integer(); }

// A message that passed validation: a request (with an id) or a notification.
struct Call {
    // Every reference points into the incoming message, so a Call lives only for the duration of
    // the dispatch that handle_message starts.
    const json& message;
    std::string_view method;
    const json& params;  // null when absent
    bool is_request;
    const json& id;      // null for a notification
};

// Why the loop stops: the exit status it returns.
struct Stop {
    int status;
};

using Step = Result<std::optional<Stop>>;

// Turns a write result into a step that keeps the loop running, or passes the write's failure out.
Step go_on(Result<void> written) {
    if (!written) return std::unexpected(std::move(written.error()));
    return std::optional<Stop>();
}

class ServerLoop {
public:
    ServerLoop(std::shared_ptr<JobQueue> queue, const ServerOptions& options, ByteSink& out)
        : out_(out), scheduler_(std::move(queue), out, options.config_path, options.no_config) {}

    Step handle(ServerEvent event) {
        return std::visit(
            Overloaded{
                [&](IncomingMessage& incoming) { return handle_message(incoming.message); },
                [&](WorkerResult& result) { return go_on(scheduler_.handle_worker_result(std::move(result))); },
                [&](EndOfInput&) { return Step(Stop{exit_status()}); },
                [&](TransportError& error) -> Step {
                    // A transport error is answered with ParseError and a null id, then always
                    // stops the loop with status 1. A ParseError event, by contrast, lets the loop
                    // continue.
                    if (auto written = write(error_response(nullptr, error_code::kParseError, error.text)); !written) {
                        return std::unexpected(std::move(written.error()));
                    }
                    return Stop{1};
                },
                [&](ParseError& error) { return go_on(write(error_response(nullptr, error_code::kParseError, error.text))); },
            },
            event);
    }

private:
    // The status is 0 only when shutdown was requested first; for example, exit or end of input
    // before any shutdown gives 1.
    int exit_status() const { return shutdown_requested_ ? 0 : 1; }
    Result<void> write(const json& message) { return write_message(out_, message); }
    Result<void> answer_error(const json& id, std::int32_t code, std::string message) {
        return write(error_response(id, code, std::move(message)));
    }

    Step handle_message(const json& message) {
        const json& version = member(message, "jsonrpc");
        // Anything without "jsonrpc": "2.0", including a non-object, for which member yields null,
        // is answered with a null id.
        if (version != "2.0") return go_on(answer_error(nullptr, error_code::kInvalidRequest, "Expected a JSON-RPC 2.0 object"));
        // An explicit "id": null still makes a request; only a missing id makes a notification.
        const bool has_id = message.contains("id");
        const json& id = member(message, "id");
        // An unusable id cannot be echoed, so the error goes out with a null id.
        if (has_id && !valid_id(id)) return go_on(answer_error(nullptr, error_code::kInvalidRequest, "Invalid request ID"));
        const json& method = member(message, "method");
        if (!method.is_string()) return handle_without_method(message, has_id, id);
        const json& params = member(message, "params");
        if (!params.is_null() && !params.is_array() && !params.is_object()) {
            // A notification with scalar params is dropped silently, while a request gets
            // InvalidParams.
            if (!has_id) return go_on({});
            return go_on(answer_error(id, error_code::kInvalidParams, "Expected structured parameters"));
        }
        return dispatch(Call{message, method.get_ref<const std::string&>(), params, has_id, id});
    }

    // A message whose "method" is missing or not a string: a client response is dropped.
    Step handle_without_method(const json& message, bool has_id, const json& id) {
        // A message with an id, no method and exactly one of result or error is the client's
        // response to a server request and is dropped; anything else gets InvalidRequest.
        if (!message.contains("method") && has_id && message.contains("result") != message.contains("error")) {
            return go_on({});
        }
        return go_on(answer_error(id, error_code::kInvalidRequest, "Missing or invalid method"));
    }

    Step dispatch(const Call& call) {
        if (call.is_request && listed(kNotificationOnlyMethods, call.method)) {
            return go_on(answer_error(call.id, error_code::kInvalidRequest, "Method requires a notification"));
        }
        // exit stops the loop at any stage, even before initialize.
        if (call.method == "exit") return Stop{exit_status()};
        if (!call.is_request && (call.method == "shutdown" || call.method == "initialize")) return go_on({});
        // A second initialize skips this branch and reaches dispatch_running, where it is answered
        // MethodNotFound.
        if (call.is_request && call.method == "initialize" && !initialized_) return go_on(initialize(call));
        if (!initialized_ || shutdown_requested_) {
            if (!call.is_request) return go_on({});
            // Before initialize, requests get ServerNotInitialized; after shutdown they get
            // InvalidRequest; notifications are dropped in both cases.
            const std::int32_t code = initialized_ ? error_code::kInvalidRequest : error_code::kServerNotInitialized;
            return go_on(answer_error(call.id, code, "Server is not running"));
        }
        return go_on(dispatch_running(call));
    }

    Result<void> dispatch_running(const Call& call) {
        if (call.is_request && call.method == "shutdown") return shut_down(call);
        // The watched-files registration is sent only when the client reported support for it
        // during initialize.
        if (!call.is_request && call.method == "initialized") return watch_files_ ? write(watch_files_registration()) : Result<void>();
        if (!call.is_request && call.method == "$/cancelRequest") return scheduler_.cancel_request(call.params);
        if (!call.is_request && listed(kDocumentNotifications, call.method)) {
            return scheduler_.handle_document_notification(call.method, call.params);
        }
        if (listed(kDocumentRequests, call.method)) {
            return call.is_request ? scheduler_.submit_document_request(call.message) : Result<void>();
        }
        if (!call.is_request) return {};
        return answer_error(call.id, error_code::kMethodNotFound, "Method not supported");
    }

    Result<void> initialize(const Call& call) {
        const ClientCapabilities client = read_client_capabilities(call.params);
        // Code actions are turned on only when the client declared them, and initialize_result
        // advertises the same choice.
        if (client.code_actions) scheduler_.enable_code_actions();
        watch_files_ = client.watch_files;
        initialized_ = true;
        return write(result_response(call.id, initialize_result(client.code_actions)));
    }

    Result<void> shut_down(const Call& call) {
        // Pending requests are answered before the shutdown response, and shutdown_requested_ is
        // set only if those answers were written.
        if (auto answered = scheduler_.shut_down(); !answered) return answered;
        shutdown_requested_ = true;
        return write(result_response(call.id, nullptr));
    }

    ByteSink& out_;
    Scheduler scheduler_;
    bool initialized_ = false;
    bool shutdown_requested_ = false;
    bool watch_files_ = false;
};

}  // namespace

Result<int> run_language_server(EventReceiver events, std::shared_ptr<JobQueue> queue, const ServerOptions& options,
                                ByteSink& out) {
    ServerLoop loop(std::move(queue), options, out);
    // The loop also ends when receive yields nothing, which returns status 1 as an exit without
    // shutdown would.
    while (std::optional<ServerEvent> event = events.receive()) {
        Step step = loop.handle(std::move(*event));
        if (!step) return std::unexpected(std::move(step.error()));
        if (*step) return (*step)->status;
    }
    return 1;
}

Result<int> serve(std::shared_ptr<ByteSource> input, ByteSink& out, const ServerOptions& options, WorkerServices services) {
    auto [sender, receiver] = make_bounded_channel<ServerEvent>(kEventCapacity);
    // The reader gets a copy of the sender and the worker gets the original, so both post to the
    // one receiver. Neither thread is joined.
    std::thread([input, events = sender]() mutable { reader_loop(*input, std::move(events)); }).detach();
    auto queue = std::make_shared<JobQueue>();
    std::thread([queue, events = std::move(sender), services = std::move(services)]() mutable {
        worker_loop(std::move(events), std::move(queue), std::move(services));
    }).detach();
    Result<int> status = run_language_server(std::move(receiver), queue, options, out);
    // The queue is shut down whether the loop ended with a status or an error.
    queue->shut_down();
    return status;
}

Result<int> serve_stdio(const ServerOptions& options) {
    // Reads from standard input, writes through StdoutSink, and uses serve's default worker
    // services.
    StdoutSink out;
    return serve(std::make_shared<FdSource>(STDIN_FILENO), out, options);
}

}  // namespace oxle::lsp
