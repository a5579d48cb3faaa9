/*
 * Tests the per-document LSP requests (document symbols, formatting and code actions) against a
 * real open document and its analysis, without a server in between. RequestWorkspace opens one
 * text in a scratch directory. On every ask it analyzes all open documents and then passes the
 * method and parameters to handle_document_request, so each answer reflects the text and any
 * configuration written before the call. The Failures test calls handle_document_request itself,
 * with parameters and analyses it builds, to reach errors that ask would hide.
 */
#include "lsp/requests.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lsp/code_actions.h"
#include "support/scratch_dir.h"

namespace oxle::lsp {
namespace {

// One open document in a scratch directory that holds ".git", so that only configuration written
// by the test applies.
class RequestWorkspace {
public:
    RequestWorkspace() { dir.mkdir(".git"); }

    void open(std::string text) {
        // Opening again under the same URI replaces the earlier text. The version 7 is what
        // code-action edits report in their textDocument identifier.
        state.documents[uri] = Document{uri, path, std::make_shared<const std::string>(std::move(text)), 7};
    }

    // The textDocument entry is always set to this workspace's URI and overwrites any in params. A
    // fresh analysis of every open document is made for each call, so configuration written after
    // open still applies.
    Result<json> ask(std::string_view method, json params = json::object()) {
        params["textDocument"] = {{"uri", uri}};
        auto analysis = analyze_open_documents(state);
        EXPECT_TRUE(analysis.has_value());
        return handle_document_request(state, method, params, *analysis);
    }

    testing::ScratchDir dir;
    // path and uri are built from dir, which is declared first and so constructed first; moving
    // dir below them would use it before it exists.
    std::string path = dir / "a.mk";
    std::string uri = "file://" + path;
    // Holds the open documents and the cancel flag that the Failures test sets.
    WorkspaceState state;
};

// Positions and ranges in the protocol's shape, with zero-based line and character.
json position(int line, int character) { return json{{"character", character}, {"line", line}}; }
json range(json start, json end) { return json{{"end", std::move(end)}, {"start", std::move(start)}}; }

// Joining kind and title as "kind: title" lets one vector comparison check both, and the order of
// the actions as well.
std::vector<std::string> titles(const json& actions) {
    std::vector<std::string> found;
    for (const json& action : actions) found.push_back(action["kind"].get<std::string>() + ": " + action["title"].get<std::string>());
    return found;
}

// The new text of an action's only edit.
std::string new_text(const json& action) { return action["edit"]["documentChanges"][0]["edits"][0]["newText"]; }

TEST(LspRequests, CodeActionKindsAsked) {
    struct Case {
        json only;
        std::string kind;
        bool wanted;
    };
    // A null or non-array only asks for every kind, and an empty array asks for none. An asked
    // kind matches when it equals the action's kind or is a prefix ending at a dot:
    // "source.fixAll" matches "source.fixAll.oxle", "source.fix" does not, and neither does a
    // longer kind. Entries that are not strings are skipped, so {3} asks for nothing.
    const std::vector<Case> cases = {
        {nullptr, "quickfix", true},
        {"quickfix", "source.fixAll.oxle", true},  // no array: every kind
        {json::array(), "quickfix", false},
        {{"quickfix"}, "quickfix", true},
        {{"quickfix"}, "source.fixAll.oxle", false},
        {{"source"}, "source.fixAll.oxle", true},
        {{"source.fixAll"}, "source.fixAll.oxle", true},
        {{"source.fix"}, "source.fixAll.oxle", false},
        {{"source.fixAll.oxle.more"}, "source.fixAll.oxle", false},
        {{3, "quickfix"}, "quickfix", true},
        {{3}, "quickfix", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.only.dump() + " " + c.kind);
        EXPECT_EQ(code_action_kind_requested(c.only, c.kind), c.wanted);
    }
}

TEST(LspRequests, DocumentSymbols) {
    RequestWorkspace workspace;
    workspace.open("\xEF\xBB\xBFout:\nCC = gcc\na b: c\nCC = cc\nout:\n");
    auto symbols = workspace.ask("textDocument/documentSymbol");
    ASSERT_TRUE(symbols.has_value()) << symbols.error().to_string();
    // Each symbol's range is empty, starting and ending at the same position. Targets get kind 12
    // and variables kind 13.
    auto symbol = [&](const char* name, int kind, int line, int character) {
        return json{{"kind", kind},
                    {"location", {{"range", range(position(line, character), position(line, character))}, {"uri", workspace.uri}}},
                    {"name", name}};
    };
    // Targets once per statement, the mark counted on line 0; each variable once, at its last
    // assignment.
    EXPECT_EQ(*symbols, json::array({symbol("out", 12, 0, 1), symbol("a", 12, 2, 0), symbol("b", 12, 2, 0),
                                     symbol("out", 12, 4, 0), symbol("CC", 13, 3, 0)}));
}

TEST(LspRequests, Formatting) {
    struct Case {
        const char* name;
        std::string config;
        std::string text;
        json expected;
    };
    // Four spaces stand where the recipe line's tab belongs, behind the mark; the formatter turns
    // them into a tab.
    const std::string spaced = "\xEF\xBB\xBFout:\n    echo\n";
    const std::vector<Case> cases = {
        {"nothing to change", "", "out:\n\techo\n", json::array()},
        {"the mark stays in front",
         "",
         spaced,
         json::array({{{"newText", "\xEF\xBB\xBFout:\n\techo\n"}, {"range", range(position(0, 0), position(2, 0))}}})},
        // Only the formatting rules run: the long line is no concern of the formatter's.
        {"only formatting rules", "", "out:\n\techo " + std::string(130, 'x') + "\n", json::array()},
        {"an excluded document", "[global]\nexclude = [\"a.mk\"]\n", spaced, json::array()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RequestWorkspace workspace;
        // An empty config stands for the defaults: no .oxle.toml is written at all.
        if (!c.config.empty()) workspace.dir.write(".oxle.toml", c.config);
        workspace.open(c.text);
        auto answer = workspace.ask("textDocument/formatting");
        ASSERT_TRUE(answer.has_value()) << answer.error().to_string();
        EXPECT_EQ(*answer, c.expected);
    }

    RequestWorkspace broken;
    // enable = 3 is a value the configuration cannot parse, so formatting fails with the parse
    // error instead of returning edits.
    broken.dir.write(".oxle.toml", "[global]\nenable = 3\n");
    broken.open(spaced);
    auto answer = broken.ask("textDocument/formatting");
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().to_string().starts_with("Failed to parse config file: ")) << answer.error().to_string();
}

TEST(LspRequests, QuickFixesAndFixAll) {
    RequestWorkspace workspace;
    workspace.open("out:\n    echo a\n  \techo b\n");
    auto actions = workspace.ask("textDocument/codeAction");
    ASSERT_TRUE(actions.has_value()) << actions.error().to_string();
    ASSERT_EQ(actions->size(), 3u) << actions->dump();
    EXPECT_EQ(titles(*actions), (std::vector<std::string>{"quickfix: Replace spaces with tab", "quickfix: Replace spaces with tab",
                                                          "source.fixAll.oxle: Apply all applicable Oxle fixes"}));
    // Each quick fix applies its own fix alone; fix-all applies every one.
    EXPECT_EQ(new_text((*actions)[0]), "out:\n\techo a\n  \techo b\n");
    EXPECT_EQ(new_text((*actions)[1]), "out:\n    echo a\n\techo b\n");
    EXPECT_EQ(new_text((*actions)[2]), "out:\n\techo a\n\techo b\n");
    // Quick fixes are marked preferred and carry their own finding, here code MK001. Fix-all at
    // index 2 carries neither.
    EXPECT_EQ((*actions)[0]["isPreferred"], true);
    EXPECT_EQ((*actions)[0]["diagnostics"][0]["code"], "MK001");
    EXPECT_EQ((*actions)[0]["edit"]["documentChanges"][0]["textDocument"], (json{{"uri", workspace.uri}, {"version", 7}}));
    // The edit's range covers the whole three-line document, from 0,0 to 3,0, so newText is the
    // full document and not just the fixed span.
    EXPECT_EQ((*actions)[0]["edit"]["documentChanges"][0]["edits"][0]["range"], range(position(0, 0), position(3, 0)));
    EXPECT_FALSE((*actions)[2].contains("diagnostics"));
    EXPECT_FALSE((*actions)[2].contains("isPreferred"));
}

TEST(LspRequests, CodeActionFilters) {
    struct Case {
        const char* name;
        json params;
        std::vector<std::string> expected;
    };
    const std::string quick_fix = "quickfix: Replace spaces with tab";
    const std::string fix_all = "source.fixAll.oxle: Apply all applicable Oxle fixes";
    // The finding covers line 1, characters 0 to 4; its fix the same span.
    const std::vector<Case> cases = {
        {"only quick fixes", {{"context", {{"only", {"quickfix"}}}}}, {quick_fix}},
        {"only source actions", {{"context", {{"only", {"source"}}}}}, {fix_all}},
        {"nothing asked", {{"context", {{"only", json::array()}}}}, {}},
        {"a cursor at the end of the span", {{"range", range(position(1, 4), position(1, 4))}}, {quick_fix, fix_all}},
        {"a cursor past it", {{"range", range(position(1, 5), position(1, 5))}}, {fix_all}},
        {"a range ending where the span starts", {{"range", range(position(0, 0), position(1, 0))}}, {fix_all}},
        {"a range overlapping it", {{"range", range(position(0, 2), position(1, 1))}}, {quick_fix, fix_all}},
    };
    // Cases without a range still get the quick fix, and fix-all is offered whatever the range.
    // The quick fix needs the range to touch the span 1,0 to 1,4: a cursor at character 4 counts
    // and one at 5 does not. A range that ends at 1,0, where the span begins, does not count
    // either.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RequestWorkspace workspace;
        workspace.open("out:\n    echo a\n");
        auto actions = workspace.ask("textDocument/codeAction", c.params);
        ASSERT_TRUE(actions.has_value()) << actions.error().to_string();
        EXPECT_EQ(titles(*actions), c.expected);
    }
}

TEST(LspRequests, UnsafeFixesAreOfferedOnlyWhenAllowedAndNeverPreferred) {
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        RequestWorkspace workspace;
        if (allowed) workspace.dir.write(".oxle.toml", "[global]\nunsafe-fixes = true\n");
        // "rm -f out" yields finding MK201, whose fix is offered only when unsafe-fixes is set in
        // the configuration.
        workspace.open("clean:\n\trm -f out\n");
        // Asking only for quick fixes keeps fix-all out, so the count is the quick fix alone: 1
        // when allowed, 0 otherwise.
        auto actions = workspace.ask("textDocument/codeAction", {{"context", {{"only", {"quickfix"}}}}});
        ASSERT_TRUE(actions.has_value()) << actions.error().to_string();
        ASSERT_EQ(actions->size(), allowed ? 1u : 0u) << actions->dump();
        if (allowed) {
            EXPECT_EQ((*actions)[0]["isPreferred"], false);
            EXPECT_EQ((*actions)[0]["diagnostics"][0]["code"], "MK201");
        }
    }
}

TEST(LspRequests, Failures) {
    RequestWorkspace workspace;
    workspace.open("out:\n    echo a\n");
    struct Case {
        const char* name;
        std::string method;
        json params;
        std::string message;
    };
    // A URI that is not a string is treated like one that is not open. The range 0,0 to 9,0 runs
    // past the document's two lines.
    const std::vector<Case> cases = {
        {"not open", "textDocument/formatting", {{"textDocument", {{"uri", "file:///elsewhere.mk"}}}}, "Document is not open"},
        {"a URI that is no string", "textDocument/documentSymbol", {{"textDocument", {{"uri", 3}}}}, "Document is not open"},
        {"another method", "textDocument/hover", {{"textDocument", {{"uri", workspace.uri}}}}, "Unsupported request"},
        {"a reversed range",
         "textDocument/codeAction",
         {{"textDocument", {{"uri", workspace.uri}}}, {"range", range(position(1, 0), position(0, 0))}},
         "Reversed code action range"},
        {"a range off the text",
         "textDocument/codeAction",
         {{"textDocument", {{"uri", workspace.uri}}}, {"range", range(position(0, 0), position(9, 0))}},
         "Line outside buffer"},
    };
    // The analysis is made once and the parameters are passed as they are, unlike ask, which would
    // replace the textDocument entry.
    auto analysis = analyze_open_documents(workspace.state);
    ASSERT_TRUE(analysis.has_value());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = handle_document_request(workspace.state, c.method, c.params, *analysis);
        ASSERT_FALSE(answer.has_value()) << answer->dump();
        EXPECT_EQ(answer.error().to_string(), c.message);
    }
    // Without an analysis of the document nothing is offered; a cancelled fix-all fails.
    const json params{{"textDocument", {{"uri", workspace.uri}}}};
    // An empty DiagnosticsByPath gives an empty array, not an error.
    EXPECT_EQ(handle_document_request(workspace.state, "textDocument/codeAction", params, DiagnosticsByPath()), json::array());
    // The cancel flag is set only after the call above, so that call is unaffected. From here the
    // code-action request with the real analysis fails.
    workspace.state.cancel.set();
    auto cancelled = handle_document_request(workspace.state, "textDocument/codeAction", params, *analysis);
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().to_string(), "Request cancelled");
}

TEST(LspRequests, FixAllWithNothingToFixOffersNothing) {
    RequestWorkspace workspace;
    workspace.open("out:\n\techo " + std::string(130, 'x') + "\n");  // a finding without a fix
    auto actions = workspace.ask("textDocument/codeAction");
    ASSERT_TRUE(actions.has_value()) << actions.error().to_string();
    // With no fix at all, not even fix-all is offered.
    EXPECT_EQ(*actions, json::array());
}

}  // namespace
}  // namespace oxle::lsp
