// The built `oxle server` spoken to over pipes, message by message.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/server_client.h"
#include "support/scratch_dir.h"

namespace {

using namespace oxle::lsp::client;

TEST(ServerBinary, HeaderErrorsEndTheServerWithTheirText) {
    struct Case {
        std::string input;
        std::string text;
    };
    // The padding makes the header block, through its closing blank line, 8193 bytes: 26 bytes of
    // surrounding text plus 8167 of padding, one byte past 8 KiB (8192).
    const std::string padding(8193 - std::string("Content-Length: 2\r\nX: \r\n\r\n").size(), 'x');
    // Header names are compared without regard to case, so CONTENT-LENGTH repeats Content-Length.
    // A space before the colon makes a different name, which leaves no length at all. 8388609 is
    // one byte past 8 MiB (8 × 1024 × 1024 = 8388608).
    const std::vector<Case> cases = {
        {"Content-Length: 2\r\n", "Truncated LSP headers"},
        {"Content-Length: 2\n\r\n{}", "LSP headers must be ASCII with CRLF endings"},
        {"X-Name: caf\xC3\xA9\r\nContent-Length: 2\r\n\r\n{}", "LSP headers must be ASCII with CRLF endings"},
        {"X-Name: \xC3\r\n\r\n", "stream did not contain valid UTF-8"},
        {"Content-Length : 2\r\n\r\n{}", "Missing Content-Length"},
        {"Nonsense\r\n\r\n", "Invalid LSP header"},
        {"Content-Length: 2\r\nCONTENT-LENGTH: 2\r\n\r\n{}", "Duplicate Content-Length"},
        {"Content-Length: -1\r\n\r\n", "invalid digit found in string"},
        {"Content-Length:\r\n\r\n", "cannot parse integer from empty string"},
        {"Content-Length: 99999999999999999999\r\n\r\n", "number too large to fit in target type"},
        {"Content-Type: application/json; charset=latin1\r\nContent-Length: 2\r\n\r\n{}", "Only UTF-8 LSP content is supported"},
        {"Content-Length: 2\r\nX: " + padding + "\r\n\r\n{}", "LSP headers exceed 8 KiB"},
        {"Content-Length: 8388609\r\n\r\n", "LSP message exceeds 8 MiB"},
        {"Content-Length: 20\r\n\r\n{\"jsonrpc\"", "failed to fill whole buffer"},  // the client closes its end mid-body
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 60));
        Server server;
        server.send_raw(c.input);
        // Each header error ends the server with status 1, after one parse-error answer (-32700)
        // with a null id and the error's text.
        EXPECT_EQ(server.finish(), 1);
        EXPECT_EQ(server.rest(), std::vector<json>{error(nullptr, -32700, c.text)});
    }
}

// A Makefile that once broke an invariant of the analysis (and with it the server): whatever the
// analysis makes of it, the document is published and the server answers what comes next.
TEST(ServerBinary, ADocumentTheAnalysisCannotHandleLeavesTheServerRunning) {
    oxle::testing::ScratchDir dir;
    dir.mkdir(".git");
    const std::string uri = "file://" + dir / "Makefile";
    Server server({"--no-config"});
    server.initialize();
    server.send(notification("textDocument/didOpen",
                             {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", "X = 1\n\tdefine t\nifeq (a,b)\nendef\n"}}}}));
    // The first message after the open must be this document's publication, whatever the analysis
    // made of the text.
    const json published = server.next();
    EXPECT_EQ(published.value("method", ""), "textDocument/publishDiagnostics") << published.dump();
    EXPECT_EQ(published["params"]["uri"], uri);
    server.send(request(2, "shutdown"));
    json answer = server.next();
    // A log message may come before the shutdown answer; at most one is skipped.
    if (answer.value("method", "") == "window/logMessage") answer = server.next();
    EXPECT_EQ(answer, result(2, nullptr));
    server.send(notification("exit"));
    EXPECT_EQ(server.finish(), 0);
}

TEST(ServerBinary, AcceptedHeaderVariants) {
    Server server;
    const std::string body = request(1, "initialize").dump();
    // The header name is lower case, with two spaces and a plus sign before the length and a space
    // after it. The charset is spelled UTF8 without a dash, and an unknown header is present; all
    // are accepted.
    server.send_raw("content-length:  +" + std::to_string(body.size()) +
                    " \r\nContent-Type: application/vscode-jsonrpc; charset=UTF8\r\nX-Extra: 1\r\n\r\n" + body);
    EXPECT_TRUE(server.next().contains("result"));
    // Two messages in one write, the second without any Content-Type.
    server.send_raw(framed(request(2, "shutdown").dump()) + framed(notification("exit").dump()));
    EXPECT_EQ(server.next(), result(2, nullptr));
    EXPECT_EQ(server.finish(), 0);
}

TEST(ServerBinary, ExitStatusFollowsTheLifecycle) {
    struct Case {
        std::vector<json> messages;
        int status;
    };
    // The status is 0 only when a shutdown request came first, whether exit follows or the input
    // just ends. Without one, or with shutdown sent as a notification, the status is 1. Nothing is
    // written to standard error in any case.
    const std::vector<Case> cases = {
        {{}, 1},
        {{notification("exit")}, 1},
        {{request(1, "initialize"), notification("exit")}, 1},
        {{request(1, "initialize")}, 1},
        {{request(1, "initialize"), request(2, "shutdown"), notification("exit")}, 0},
        {{request(1, "initialize"), request(2, "shutdown")}, 0},  // then the input ends
        {{request(1, "initialize"), notification("shutdown"), notification("exit")}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(json(c.messages).dump());
        Server server;
        for (const json& message : c.messages) server.send(message);
        EXPECT_EQ(server.finish(), c.status);
        EXPECT_EQ(server.err(), "");
    }
}

TEST(ServerBinary, LifecycleAnswers) {
    oxle::testing::ScratchDir dir;
    const std::string uri = "file://" + dir.path() + "/Makefile";
    const json document{{"textDocument", {{"uri", uri}}}};
    Server server;
    // Before initialize, requests are answered with -32002 and notifications are ignored,
    // including initialize sent as one.
    server.send(request(1, "textDocument/formatting", document));
    server.send(notification("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", "all:\n"}}}}));
    server.send(notification("initialize"));
    server.send(request(2, "shutdown"));
    EXPECT_EQ(server.messages_before_marker(),
              (std::vector<json>{error(1, -32002, "Server is not running"), error(2, -32002, "Server is not running")}));

    // The client offers dynamic registration of watched files, so each initialized notification
    // makes the server send a registerCapability request with id "oxle/watch" (two are sent here).
    // No code-action support is declared, so codeActionProvider is false.
    server.send(request(3, "initialize", {{"capabilities", {{"workspace", {{"didChangeWatchedFiles", {{"dynamicRegistration", true}}}}}}}}));
    json answer = server.next();
    EXPECT_EQ(answer, result(3, {{"capabilities",
                                  {{"codeActionProvider", false},
                                   {"documentFormattingProvider", true},
                                   {"documentSymbolProvider", true},
                                   {"positionEncoding", "utf-16"},
                                   {"textDocumentSync", {{"change", 2}, {"openClose", true}, {"save", true}}}}},
                                 {"serverInfo", {{"name", "oxle"}, {"version", "0.1.0"}}}}));
    const json registration = request("oxle/watch", "client/registerCapability",
                                      {{"registrations", {{{"id", "oxle/files"},
                                                           {"method", "workspace/didChangeWatchedFiles"},
                                                           {"registerOptions", {{"watchers", {{{"globPattern", "**/*"}}}}}}}}}});
    server.send(notification("initialized"));
    // The client's answer to the registration is taken without any reply.
    server.send(json{{"jsonrpc", "2.0"}, {"id", "oxle/watch"}, {"result", nullptr}});  // the client's answer
    server.send(notification("initialized"));
    // A second initialize is answered as an unsupported method.
    server.send(request(4, "initialize"));
    // The document sent before initialisation was never opened; codeAction without the client's
    // support is answered with nothing to do.
    server.send(request(5, "textDocument/formatting", document));
    server.send(request(6, "textDocument/codeAction", document));
    // shutdown sent as a notification stops nothing; the shutdown request 7 below does.
    server.send(notification("shutdown"));
    EXPECT_EQ(server.messages_before_marker(),
              (std::vector<json>{registration, registration, error(4, -32601, "Method not supported"),
                                 error(5, -32602, "Document is not open"), result(6, json::array())}));

    server.send(request(7, "shutdown"));
    EXPECT_EQ(server.next(), result(7, nullptr));
    // After shutdown, requests are refused with -32600 rather than the -32002 used before
    // initialize, and the initialized notification is ignored.
    server.send(request(8, "initialize"));
    server.send(request(9, "shutdown"));
    server.send(notification("initialized"));
    server.send(request("marker", "oxle/marker"));
    EXPECT_EQ(server.next(), error(8, -32600, "Server is not running"));
    EXPECT_EQ(server.next(), error(9, -32600, "Server is not running"));
    EXPECT_EQ(server.next(), error("marker", -32600, "Server is not running"));
    server.send(notification("exit"));
    EXPECT_EQ(server.finish(), 0);
}

TEST(ServerBinary, InvalidMessagesAreAnsweredAndTheServerGoesOn) {
    struct Case {
        json message;
        std::vector<json> answers;
    };
    // Ids must be strings, integers or null. true, 1.5, an array or an object are refused with a
    // null id, while -3, the largest 64-bit unsigned value and null are kept and echoed. A message
    // with an id and only result or only error is a client response and gets no answer.
    const std::vector<Case> cases = {
        {json{{"jsonrpc", "2.0"}, {"id", true}, {"method", "x"}}, {error(nullptr, -32600, "Invalid request ID")}},
        {json{{"jsonrpc", "2.0"}, {"id", 1.5}, {"method", "x"}}, {error(nullptr, -32600, "Invalid request ID")}},
        {json{{"jsonrpc", "2.0"}, {"id", json::array()}, {"method", "x"}}, {error(nullptr, -32600, "Invalid request ID")}},
        {json{{"jsonrpc", "2.0"}, {"id", {{"a", 1}}}, {"method", "x"}}, {error(nullptr, -32600, "Invalid request ID")}},
        {json{{"jsonrpc", "2.0"}, {"id", -3}, {"method", "x"}}, {error(-3, -32601, "Method not supported")}},
        {json{{"jsonrpc", "2.0"}, {"id", 18446744073709551615ull}, {"method", "x"}},
         {error(18446744073709551615ull, -32601, "Method not supported")}},
        {json{{"jsonrpc", "2.0"}, {"id", nullptr}, {"method", "x"}}, {error(nullptr, -32601, "Method not supported")}},
        {json{{"jsonrpc", "1.0"}, {"id", 1}, {"method", "x"}}, {error(nullptr, -32600, "Expected a JSON-RPC 2.0 object")}},
        {json{{"id", 1}, {"method", "x"}}, {error(nullptr, -32600, "Expected a JSON-RPC 2.0 object")}},
        {json::array({request(1, "x")}), {error(nullptr, -32600, "Expected a JSON-RPC 2.0 object")}},
        {json{{"jsonrpc", "2.0"}, {"id", 7}, {"result", 1}}, {}},  // a client response
        {json{{"jsonrpc", "2.0"}, {"id", 7}, {"error", 1}}, {}},
        {json{{"jsonrpc", "2.0"}, {"id", 7}, {"result", 1}, {"error", 1}}, {error(7, -32600, "Missing or invalid method")}},
        {json{{"jsonrpc", "2.0"}, {"id", 7}}, {error(7, -32600, "Missing or invalid method")}},
        {json{{"jsonrpc", "2.0"}, {"id", 7}, {"method", 5}}, {error(7, -32600, "Missing or invalid method")}},
        {json{{"jsonrpc", "2.0"}, {"method", 5}}, {error(nullptr, -32600, "Missing or invalid method")}},
        {json{{"jsonrpc", "2.0"}}, {error(nullptr, -32600, "Missing or invalid method")}},
        {json{{"jsonrpc", "2.0"}, {"id", 8}, {"method", "textDocument/formatting"}, {"params", 3}},
         {error(8, -32602, "Expected structured parameters")}},
        {json{{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"}, {"params", "x"}}, {}},
        {json{{"jsonrpc", "2.0"}, {"id", 9}, {"method", "exit"}}, {error(9, -32600, "Method requires a notification")}},
        {json{{"jsonrpc", "2.0"}, {"id", 9}, {"method", "textDocument/didSave"}}, {error(9, -32600, "Method requires a notification")}},
        {json{{"jsonrpc", "2.0"}, {"method", "exit"}, {"params", 5}}, {}},  // dropped: the server keeps running
        {json{{"jsonrpc", "2.0"}, {"id", 10}, {"method", "textDocument/hover"}, {"params", nullptr}}, {error(10, -32601, "Method not supported")}},
        {notification("textDocument/hover"), {}},
        {notification("textDocument/formatting"), {}},
        {notification("$/cancelRequest", {{"id", 99}}), {}},  // nothing pending under that id
    };
    Server server;
    server.initialize();
    // Requests with non-object params get -32602, but a notification with them is dropped
    // silently. exit and didSave are accepted only as notifications, and an exit notification with
    // bad params is dropped without ending the server.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.dump());
        server.send(c.message);
        EXPECT_EQ(server.messages_before_marker(), c.answers);
    }
    // Bodies that are no JSON value, a deep one among them, are answered and reading goes on.
    server.send_raw(framed("{} x"));
    // Exactly 8 MiB of "[" stays within the size limit, so it is parsed and fails at column 129,
    // one level past the 128 allowed.
    server.send_raw(framed(std::string(8 * 1024 * 1024, '[')));
    server.send_raw(framed(std::string(1000, '{')));
    std::string exactly_the_limit = request(11, "x").dump();
    // Spaces inserted after the opening brace pad request 11 to exactly 8 MiB, the largest body
    // accepted.
    exactly_the_limit.insert(1, std::string(8 * 1024 * 1024 - exactly_the_limit.size(), ' '));
    server.send_raw(framed(exactly_the_limit));
    auto before = server.messages_before_marker();
    // Three parse errors with null ids, then the answer to request 11.
    ASSERT_EQ(before.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(before[i]["error"]["code"], -32700);
        EXPECT_EQ(before[i]["id"], nullptr);
    }
    EXPECT_EQ(before[1]["error"]["message"], "nesting deeper than 128 levels at line 1 column 129");
    EXPECT_EQ(before[3], error(11, -32601, "Method not supported"));
    server.send(request(12, "shutdown"));
    EXPECT_EQ(server.next(), result(12, nullptr));
    EXPECT_EQ(server.finish(), 0);
}

TEST(ServerBinary, DocumentsAndTheirRequests) {
    oxle::testing::ScratchDir dir;
    // %20 stands for a space in the file name.
    const std::string uri = "file://" + dir.path() + "/a%20b.mk";
    const json document{{"textDocument", {{"uri", uri}}}};
    Server server;
    server.initialize({{"workspace", {{"workspaceEdit", {{"documentChanges", true}}}}},
                       {"textDocument", {{"codeAction", {{"codeActionLiteralSupport", json::object()}}}}}});
    server.send(notification("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"version", -2}, {"text", "X = 1\n"}}}}));
    // The version -2 is accepted and echoed in the publication.
    EXPECT_EQ(server.next(), notification("textDocument/publishDiagnostics", {{"diagnostics", json::array()}, {"uri", uri}, {"version", -2}}));
    server.send(notification("textDocument/didOpen", {{"textDocument", {{"uri", "untitled:1"}, {"version", 1}, {"text", ""}}}}));
    EXPECT_EQ(server.next(), notification("window/showMessage", {{"message", "Only local file URIs are supported"}, {"type", 1}}));

    // Every request is answered exactly once, also when more than 64 come at once (those beyond
    // the bound, if the worker has not caught up, are refused), and so is a request cancelled
    // right after it was sent: by the cancellation or by its result, whichever comes first.
    // Requests still pending when the document is closed are answered by that change.
    std::string burst;
    for (int id = 0; id < 65; ++id) {
        // The method cycles with id mod 3: 0 is formatting, 1 documentSymbol, 2 codeAction. Ids 0
        // to 64 make 65 requests, one beyond the bound of 64.
        const char* method = id % 3 == 0 ? "textDocument/formatting" : id % 3 == 1 ? "textDocument/documentSymbol" : "textDocument/codeAction";
        burst += framed(request(id, method, document).dump());
    }
    burst += framed(request(70, "textDocument/formatting", document).dump());
    burst += framed(notification("$/cancelRequest", {{"id", 70}}).dump());
    // All 66 requests and the cancellation go in a single write.
    server.send_raw(burst);
    server.send(notification("textDocument/didClose", document));
    // documentSymbol is the only request with a non-empty result: variable X, kind 13, at 0,0.
    const json symbols = json::array({{{"kind", 13},
                                       {"location", {{"range", {{"end", {{"character", 0}, {"line", 0}}}, {"start", {{"character", 0}, {"line", 0}}}}}, {"uri", uri}}},
                                       {"name", "X"}}});
    std::map<int, int> answers;
    bool closed = false;
    // The loop ends after answers for 66 distinct ids (0 to 64, and 70) and the closing
    // publication. That publication carries no version and clears the diagnostics.
    while (answers.size() < 66 || !closed) {
        json message = server.next();
        ASSERT_FALSE(message.is_null()) << "the server stopped answering";
        if (message.value("method", "") == "textDocument/publishDiagnostics") {
            EXPECT_EQ(message, notification("textDocument/publishDiagnostics", {{"diagnostics", json::array()}, {"uri", uri}}));
            closed = true;
            continue;
        }
        const int id = message["id"].get<int>();
        ++answers[id];
        // 70 mod 3 is 1, yet request 70 is formatting; the id < 65 test keeps it from expecting
        // symbols.
        const json answer = id % 3 == 1 && id < 65 ? symbols : json::array();
        std::set<json> expected = {result(id, answer), error(id, -32801, "Document content changed"),
                                   error(id, -32600, "Too many requests or duplicate request ID")};
        if (id == 70) expected.insert(error(id, -32800, "Request cancelled"));
        EXPECT_TRUE(expected.contains(message)) << message.dump();
    }
    // No id may be answered twice, for example once by its result and again by the close or the
    // cancellation.
    for (const auto& [id, count] : answers) EXPECT_EQ(count, 1) << id;
    server.send(request(71, "shutdown"));
    EXPECT_EQ(server.next(), result(71, nullptr));  // nothing else came meanwhile
    EXPECT_EQ(server.finish(), 0);
}

TEST(ServerBinary, StandardOutputClosedByTheClient) {
    Server server;
    // With its output closed, the server fails on its first write, the initialize answer. It exits
    // with status 2 and puts the write error on standard error.
    server.close_output();
    server.send(request(1, "initialize"));
    EXPECT_EQ(server.finish(), 2);
    EXPECT_EQ(server.err(), "oxle failed: Failed to write to standard output: Broken pipe (os error 32)\n");
}

TEST(ServerBinary, ConfigurationOptionsThatConflict) {
    // The conflicting flags end the server with status 2 before any message is read.
    Server server({"--config", "x.toml", "--no-config"});
    EXPECT_EQ(server.finish(), 2);
    EXPECT_EQ(server.err(), "oxle failed: --config cannot be combined with --no-config\n");
}

}  // namespace
