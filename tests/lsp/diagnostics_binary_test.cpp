// The built `oxle server` publishing the findings of open documents as the workspace changes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/server_client.h"
#include "support/scratch_dir.h"

namespace {

using namespace oxle::lsp::client;

// A server with documents in a scratch directory (which holds ".git", so no configuration above
// it is found). Expected messages are written as JSON text in which DIR stands for the directory.
class DiagnosticsSession {
public:
    // The initialize handshake is done once, here, before any test sends document notifications.
    DiagnosticsSession() {
        dir.mkdir(".git");
        server.initialize();
    }

    std::string uri(const std::string& name) const { return "file://" + dir / name; }
    // Every "DIR" in the expected text becomes the scratch path before parsing. Since the objects
    // are compared as parsed JSON, the order of keys in the expected text does not matter.
    json expected(std::string text) const {
        for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir.path());
        return json::parse(text);
    }

    void open(const std::string& name, int version, const std::string& text) {
        server.send(notification("textDocument/didOpen", {{"textDocument", {{"uri", uri(name)}, {"version", version}, {"text", text}}}}));
    }
    // The changes are passed through unchanged, so callers can send range edits as well as
    // whole-text replacements.
    void change(const std::string& name, int version, json changes) {
        server.send(notification("textDocument/didChange",
                                 {{"textDocument", {{"uri", uri(name)}, {"version", version}}}, {"contentChanges", std::move(changes)}}));
    }

    // The publications that follow what was sent; only the last analysis counts when the worker
    // merged several changes into one.
    std::vector<json> publications(std::size_t count) {
        // This blocks until exactly count messages have arrived. An unexpected extra publication
        // is left over and shows up in the next call's comparison instead.
        std::vector<json> messages;
        while (messages.size() < count) messages.push_back(server.next());
        return messages;
    }

    oxle::testing::ScratchDir dir;
    Server server;
};

TEST(DiagnosticsBinary, AnIncludedDocumentsChangeRepublishesTheRoot) {
    DiagnosticsSession session;
    session.dir.write("b.mk", "X = 1\n");
    // b.mk exists only on disk and has no findings, so the first analysis publishes a.mk alone.
    session.open("a.mk", 1, "out:\n\techo a\ninclude b.mk\n");
    EXPECT_EQ(session.publications(1), (std::vector<json>{session.expected(R"({"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics",
        "params": {"diagnostics": [], "uri": "file://DIR/a.mk", "version": 1}})")}));

    // Once open, b.mk is read from the editor; the duplicate recipe is a project finding of a.mk's
    // project placed in b.mk, the tab a per-file finding of b.mk's own pass.
    session.open("b.mk", 1, "out:\n    echo b\n");
    // Opening b.mk re-publishes a.mk first, then b.mk. In b.mk, the project finding MK204 comes
    // before the per-file MK001, and both carry version 1 from the open.
    EXPECT_EQ(session.publications(2), (std::vector<json>{
        session.expected(R"({"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics",
            "params": {"diagnostics": [], "uri": "file://DIR/a.mk", "version": 1}})"),
        session.expected(R"({"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics",
            "params": {"uri": "file://DIR/b.mk", "version": 1, "diagnostics": [
              {"code": "MK204", "codeDescription": {"href": "https://oxle.dev/rules/mk204.md"},
               "message": "Target 'out' has more than one recipe", "severity": 2, "source": "oxle",
               "range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 4}}},
              {"code": "MK001", "codeDescription": {"href": "https://oxle.dev/rules/mk001.md"},
               "message": "Recipe must be indented with tab, not spaces", "severity": 1, "source": "oxle",
               "range": {"start": {"line": 1, "character": 0}, "end": {"line": 1, "character": 4}}}]}})")}));

    // Renaming b.mk's target moves the duplicate away; an included document's edit re-publishes
    // the root too.
    session.change("b.mk", 2, json::parse(R"([{"range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 3}}, "text": "in"}])"));
    EXPECT_EQ(session.publications(2), (std::vector<json>{
        session.expected(R"({"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics",
            "params": {"diagnostics": [], "uri": "file://DIR/a.mk", "version": 1}})"),
        session.expected(R"({"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics",
            "params": {"uri": "file://DIR/b.mk", "version": 2, "diagnostics": [
              {"code": "MK001", "codeDescription": {"href": "https://oxle.dev/rules/mk001.md"},
               "message": "Recipe must be indented with tab, not spaces", "severity": 1, "source": "oxle",
               "range": {"start": {"line": 1, "character": 0}, "end": {"line": 1, "character": 4}}}]}})")}));

    // Closed, b.mk is read from the disk again, where it has no findings: they are withdrawn.
    session.server.send(notification("textDocument/didClose", {{"textDocument", {{"uri", session.uri("b.mk")}}}}));
    // Once closed, b.mk is published without a version, because the text now comes from disk. It
    // comes first with an empty list, which withdraws its old findings.
    EXPECT_EQ(session.publications(2), (std::vector<json>{
        session.expected(R"({"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics",
            "params": {"diagnostics": [], "uri": "file://DIR/b.mk"}})"),
        session.expected(R"({"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics",
            "params": {"diagnostics": [], "uri": "file://DIR/a.mk", "version": 1}})")}));
    session.server.send(request(9, "shutdown"));
    // Shutdown is answered with a null result.
    EXPECT_EQ(session.server.next(), result(9, nullptr));
}

TEST(DiagnosticsBinary, FilesOnDiskAreReadAgainWhenTheClientSaysTheyChanged) {
    DiagnosticsSession session;
    session.dir.write("inc.mk", "out:\n    echo\n");
    session.open("a.mk", 3, "include inc.mk\n");
    // inc.mk is never opened; its findings come from a.mk's project and are published without a
    // version.
    EXPECT_EQ(session.publications(2), (std::vector<json>{
        session.expected(R"({"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics",
            "params": {"diagnostics": [], "uri": "file://DIR/a.mk", "version": 3}})"),
        session.expected(R"({"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics",
            "params": {"uri": "file://DIR/inc.mk", "diagnostics": [
              {"code": "MK001", "codeDescription": {"href": "https://oxle.dev/rules/mk001.md"},
               "message": "Recipe must be indented with tab, not spaces", "severity": 1, "source": "oxle",
               "range": {"start": {"line": 1, "character": 0}, "end": {"line": 1, "character": 4}}}]}})")}));
    // The file is mended on disk first, and only the watched-files notification makes the server
    // read it again; type 2 is the LSP code for a changed file.
    session.dir.write("inc.mk", "out:\n\techo\n");
    session.server.send(notification("workspace/didChangeWatchedFiles",
                                      {{"changes", json::array({{{"uri", session.uri("inc.mk")}, {"type", 2}}})}}));
    EXPECT_EQ(session.publications(2), (std::vector<json>{
        session.expected(R"({"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics",
            "params": {"diagnostics": [], "uri": "file://DIR/inc.mk"}})"),
        session.expected(R"({"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics",
            "params": {"diagnostics": [], "uri": "file://DIR/a.mk", "version": 3}})")}));
}

TEST(DiagnosticsBinary, ABrokenConfigurationIsShownOnTheDocument) {
    DiagnosticsSession session;
    session.dir.write(".oxle.toml", "[global]\nenable = 3\n");
    session.open("a.mk", 1, "out:\n    echo\n");
    EXPECT_EQ(session.publications(1), (std::vector<json>{session.expected(R"({"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics",
        "params": {"uri": "file://DIR/a.mk", "version": 1, "diagnostics": [
          {"code": "configuration", "severity": 1, "source": "oxle",
           "message": "Invalid Oxle configuration: Failed to parse config file: DIR/.oxle.toml: Invalid configuration in DIR/.oxle.toml: Invalid global settings: invalid type: integer `3`, expected a sequence\nin `enable`",
           "range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}}}]}})")}));

    // Mended on disk and saved: the next analysis reads it again.
    session.dir.write(".oxle.toml", "[global]\nenable = [\"MK001\"]\n");
    // A didSave on the configuration's own URI makes the server reread it; with enable limited to
    // MK001, the tab finding appears.
    session.server.send(notification("textDocument/didSave", {{"textDocument", {{"uri", session.uri(".oxle.toml")}}}}));
    EXPECT_EQ(session.publications(1)[0]["params"]["diagnostics"][0]["code"], "MK001");
}

TEST(DiagnosticsBinary, TextThatIsNotValidUtf8NeverReachesTheWorkspace) {
    DiagnosticsSession session;
    // Raw bytes that are no UTF-8, and an escaped lone surrogate: neither is a JSON string.
    const std::string uri = session.uri("a.mk");
    // The first frame carries a raw 0xFF byte inside the text, and the second carries a lone
    // surrogate escape. They are sent unparsed so that the server's JSON reader sees the bytes
    // exactly as written.
    session.server.send_raw(framed(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
                                   "\",\"version\":1,\"text\":\"out:\xFF\\n\"}}}"));
    session.server.send_raw(framed(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
                                   R"(","version":1,"text":"out:\ud800\n"}}})"));
    const std::vector<json> answers = session.server.messages_before_marker();
    ASSERT_EQ(answers.size(), 2u);
    for (const json& answer : answers) {
        // -32700 is the JSON-RPC parse error. The id is null because the request could not be read
        // far enough to find one.
        EXPECT_EQ(answer["error"]["code"], -32700);
        EXPECT_EQ(answer["id"], nullptr);
    }
    EXPECT_TRUE(answers[0]["error"]["message"].get<std::string>().find("ill-formed UTF-8 byte") != std::string::npos) << answers[0];
    EXPECT_TRUE(answers[1]["error"]["message"].get<std::string>().find("surrogate") != std::string::npos) << answers[1];
    // The document was never opened; the server goes on.
    session.open("a.mk", 2, "out:\n");
    // The publication carries version 2, the version of the only open that got through.
    EXPECT_EQ(session.publications(1)[0]["params"]["version"], 2);
}

}  // namespace
