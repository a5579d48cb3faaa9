// The built `oxle server` answering documentSymbol, codeAction and formatting over pipes.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "lsp/server_client.h"
#include "support/scratch_dir.h"

namespace {

using namespace oxle::lsp::client;

// A server whose client takes code actions, with one document open in a scratch directory that
// holds ".git". Expected answers are JSON text in which URI stands for the document's URI.
class RequestSession {
public:
    // The ".git" directory is made before initialize. The capabilities announce documentChanges
    // and code action literals, which shape the code action answers below. EXPECT_EQ consumes the
    // single publishDiagnostics that didOpen triggers; without that read, every later next() would
    // return the notification instead of the response.
    explicit RequestSession(const std::string& text) {
        dir.mkdir(".git");
        server.initialize({{"workspace", {{"workspaceEdit", {{"documentChanges", true}}}}},
                           {"textDocument", {{"codeAction", {{"codeActionLiteralSupport", json::object()}}}}}});
        server.send(notification("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"version", 4}, {"text", text}}}}));
        EXPECT_EQ(server.next()["method"], "textDocument/publishDiagnostics");
    }

    // Any textDocument already in params is overwritten with this session's URI. The next message
    // is taken as the response, so nothing else may be pending from the server when this is
    // called.
    json ask(int id, const std::string& method, json params = json::object()) {
        params["textDocument"] = {{"uri", uri}};
        server.send(request(id, method, std::move(params)));
        return server.next();
    }
    json expected(std::string text) const {
        // Each "URI" placeholder in the expected text is replaced before parsing, so expectations
        // can be written as plain JSON.
        for (std::size_t at; (at = text.find("URI")) != std::string::npos;) text.replace(at, 3, uri);
        return json::parse(text);
    }

    oxle::testing::ScratchDir dir;
    // This initializer reads dir, so dir must stay declared above uri; members are initialized in
    // declaration order.
    std::string uri = "file://" + dir / "a.mk";
    Server server;
};

TEST(DocumentRequestsBinary, Symbols) {
    // The constructor finishes with the publishDiagnostics that didOpen at version 4 produces, so
    // the first ask() reads its own response next. "out: in" is a rule line and "CC = gcc" an
    // assignment; each symbol's range is empty, at column 0 of its line.
    RequestSession session("out: in\nCC = gcc\n");
    EXPECT_EQ(session.ask(1, "textDocument/documentSymbol"), session.expected(R"({"id": 1, "jsonrpc": "2.0", "result": [
        {"kind": 12, "name": "out", "location": {"uri": "URI", "range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}}}},
        {"kind": 13, "name": "CC", "location": {"uri": "URI", "range": {"start": {"line": 1, "character": 0}, "end": {"line": 1, "character": 0}}}}]})"));
}

TEST(DocumentRequestsBinary, CodeActions) {
    // The recipe is indented with four spaces, which the server reports as MK001.
    RequestSession session("out:\n    echo\n");
    const std::string diagnostic = R"({"code": "MK001", "codeDescription": {"href": "https://oxle.dev/rules/mk001.md"},
        "message": "Recipe must be indented with tab, not spaces", "severity": 1, "source": "oxle",
        "range": {"start": {"line": 1, "character": 0}, "end": {"line": 1, "character": 4}}})";
    const std::string edit = R"({"documentChanges": [{"textDocument": {"uri": "URI", "version": 4},
        "edits": [{"newText": "out:\n\techo\n", "range": {"start": {"line": 0, "character": 0}, "end": {"line": 2, "character": 0}}}]}]})";
    EXPECT_EQ(session.ask(2, "textDocument/codeAction",
                          {{"range", {{"start", {{"line", 1}, {"character", 2}}}, {"end", {{"line", 1}, {"character", 2}}}}},
                           {"context", {{"diagnostics", json::array()}}}}),
              session.expected(R"({"id": 2, "jsonrpc": "2.0", "result": [
                  {"title": "Replace spaces with tab", "kind": "quickfix", "isPreferred": true,
                   "diagnostics": [)" + diagnostic + R"(], "edit": )" + edit + R"(},
                  {"title": "Apply all applicable Oxle fixes", "kind": "source.fixAll.oxle", "edit": )" + edit + "}]}"));
    // A start after the end is answered with an error response, not with an empty result.
    EXPECT_EQ(session.ask(3, "textDocument/codeAction",
                          {{"range", {{"start", {{"line", 1}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}}}),
              error(3, -32602, "Reversed code action range"));
}

TEST(DocumentRequestsBinary, Formatting) {
    // The text starts with a byte-order mark. The formatting edit keeps the mark and turns the
    // spaces into a tab, even though the options ask for spaces with tabSize 4.
    RequestSession session("\xEF\xBB\xBFout:\n    echo\n");
    EXPECT_EQ(session.ask(4, "textDocument/formatting", {{"options", {{"tabSize", 4}, {"insertSpaces", true}}}}),
              session.expected("{\"id\": 4, \"jsonrpc\": \"2.0\", \"result\": [{\"newText\": \"\xEF\xBB\xBFout:\\n\\techo\\n\","
                               R"( "range": {"start": {"line": 0, "character": 0}, "end": {"line": 2, "character": 0}}}]})"));
    session.server.send(notification("textDocument/didChange", {{"textDocument", {{"uri", session.uri}, {"version", 5}}},
                                                                {"contentChanges", {{{"text", "out:\n\techo\n"}}}}}));
    // The full-text change is answered by publishDiagnostics for version 5; reading it keeps the
    // next response in order.
    EXPECT_EQ(session.server.next()["params"]["version"], 5);
    // Already formatted text gives an empty edit list, and formatting needs no options.
    EXPECT_EQ(session.ask(5, "textDocument/formatting"), result(5, json::array()));
}

}  // namespace
