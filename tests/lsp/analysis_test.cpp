/*
 * Tests analyze_open_documents, which lints every open document in a WorkspaceState and returns a
 * map from file path to FileDiagnostics (text, findings and an optional fault). AnalysisWorkspace
 * writes files into a scratch directory, registers open documents under file URIs and reduces each
 * analysis to readable lines per relative path. The cases cover included files that are open or
 * closed, configuration on disk or on the command line, byte order marks, cancellation and
 * exceptions thrown by an injected SettingsSource. diagnostic_to_lsp then turns one Diagnostic
 * into an LSP diagnostic object, with a 0-based range and a numeric severity.
 */
#include "lsp/analysis.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lint/fake_rule.h"
#include "support/scratch_dir.h"

namespace oxle::lsp {
namespace {

// A workspace of documents opened in a scratch directory that holds ".git", so that no
// configuration above it is found.
class AnalysisWorkspace {
public:
    AnalysisWorkspace() { dir.mkdir(".git"); }

    void open(const std::string& name, std::string text, std::int64_t version = 1) {
        const std::string path = dir / name;
        const std::string uri = "file://" + path;
        state.documents[uri] = Document{uri, path, std::make_shared<const std::string>(std::move(text)), version};
    }

    // Per file (relative to the scratch directory): each finding as "code line:column message",
    // the scratch directory written DIR.
    std::map<std::string, std::vector<std::string>> findings() const {
        // Each call runs a fresh analysis over the current state, so changes made to the state
        // between calls, such as config_path, take effect.
        auto analysis = analyze_open_documents(state);
        EXPECT_TRUE(analysis.has_value());
        std::map<std::string, std::vector<std::string>> summary;
        for (const auto& [path, entry] : *analysis) {
            // The key drops the scratch directory and the slash after it: DIR/gen/a.mk becomes
            // "gen/a.mk".
            auto& lines = summary[path.substr(dir.path().size() + 1)];
            for (const lint::Diagnostic& d : entry.diagnostics) {
                std::string message = d.message;
                // Every occurrence of the scratch path in a message is rewritten, so expectations
                // such as the circular-include chain do not depend on the temporary directory.
                for (std::size_t at; (at = message.find(dir.path())) != std::string::npos;) message.replace(at, dir.path().size(), "DIR");
                lines.push_back(fmt::format("{} {}:{} {}", d.code, d.line, d.column, message));
            }
        }
        return summary;
    }

    testing::ScratchDir dir;
    WorkspaceState state;
};

using Findings = std::map<std::string, std::vector<std::string>>;

TEST(LspAnalysis, DocumentsAndTheFilesTheyReach) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> open;
        std::map<std::string, std::string> disk;
        Findings expected;
    };
    // Expected maps hold only the paths that get an entry. An open document always has one, while
    // a closed file gets one only when it has findings; this is why c.mk is absent in the include
    // case.
    const std::vector<Case> cases = {
        {"nothing open", {}, {}, {}},
        {"a document without findings still has its entry", {{"a.mk", "X = 1\n"}}, {}, {{"a.mk", {}}}},
        {"per-file findings",
         {{"a.mk", "out:\n    echo\n"}},
         {},
         {{"a.mk", {"MK001 2:1 Recipe must be indented with tab, not spaces"}}}},
        // The closed file gets an entry only for its findings, found by the including document's
        // project; its lines count in its text from the disk.
        {"an included file that is not open",
         {{"a.mk", "include b.mk c.mk\n"}},
         {{"b.mk", "\xEF\xBB\xBFout:\n    echo\n"}, {"c.mk", "X = 1\n"}},
         {{"a.mk", {}}, {"b.mk", {"MK001 2:1 Recipe must be indented with tab, not spaces"}}}},
        // The included document is linted on its own pass without a project; the project check of
        // the including one places its finding there.
        {"an open document included by another",
         {{"a.mk", "out:\n\techo a\ninclude b.mk\n"}, {"b.mk", "out:\n\techo b\nx: ; echo $(\n"}},
         {},
         {{"a.mk", {}},
          {"b.mk", {"MK204 1:1 Target 'out' has more than one recipe", "MK006 3:11 Unterminated variable reference: missing ')'"}}}},
        // Only the first in URI order is linted with its project: the duplicate recipe is found
        // once, where that project's walk meets it second.
        {"documents that include each other",
         {{"a.mk", "include b.mk\nout:\n\techo a\n"}, {"b.mk", "include a.mk\nout:\n\techo b\n"}},
         {},
         {{"a.mk", {"MK204 2:1 Target 'out' has more than one recipe"}},
          {"b.mk", {"MK207 1:1 Circular include: DIR/a.mk -> DIR/b.mk -> DIR/a.mk"}}}},
        {"a bad inline directive is reported where it stands",
         {{"a.mk", "X = 1\n# oxle-disable MK999\n"}},
         {},
         {{"a.mk", {"configuration 2:1 Unknown rule in inline configuration: MK999"}}}},
        {"a document its configuration excludes",
         {{"gen/a.mk", "out:\n    echo\n"}},
         {{".oxle.toml", "[global]\nexclude = [\"gen/**\"]\n"}},
         {{"gen/a.mk", {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new workspace per case keeps one case's files and configuration out of the next. Disk
        // files are written before documents are opened, so the analysis sees both.
        AnalysisWorkspace workspace;
        for (const auto& [name, text] : c.disk) workspace.dir.write(name, text);
        for (const auto& [name, text] : c.open) workspace.open(name, text);
        EXPECT_EQ(workspace.findings(), c.expected);
    }
}

TEST(LspAnalysis, ABrokenConfigurationIsTheDocumentsOnlyFinding) {
    AnalysisWorkspace workspace;
    // A bad type for enable is a syntax-valid TOML file that fails to load as settings.
    workspace.dir.write(".oxle.toml", "[global]\nenable = 3\n");
    workspace.open("a.mk", "\xEF\xBB\xBFout:\n    echo\n");
    auto analysis = analyze_open_documents(workspace.state);
    ASSERT_TRUE(analysis.has_value());
    // The document still gets exactly one entry, and its text is the editor's text, byte order
    // mark included.
    ASSERT_EQ(analysis->size(), 1u);
    const FileDiagnostics& entry = analysis->begin()->second;
    EXPECT_EQ(entry.text, "\xEF\xBB\xBFout:\n    echo\n");
    ASSERT_EQ(entry.diagnostics.size(), 1u);
    const json object = diagnostic_to_lsp(entry.text, entry.diagnostics[0]);
    EXPECT_EQ(object["code"], "configuration");
    EXPECT_TRUE(object["message"].get<std::string>().starts_with("Invalid Oxle configuration: Failed to parse config file: "))
        << object["message"];
    EXPECT_EQ(object["range"], (json{{"end", {{"character", 1}, {"line", 0}}}, {"start", {{"character", 1}, {"line", 0}}}}));
    EXPECT_EQ(object["severity"], 1);
    EXPECT_FALSE(object.contains("codeDescription"));
}

TEST(LspAnalysis, AByteOrderMarkIsKeptInTheTextAndLeftOutOfTheLint) {
    AnalysisWorkspace workspace;
    workspace.open("a.mk", "\xEF\xBB\xBFout:\n    echo\n");
    auto analysis = analyze_open_documents(workspace.state);
    ASSERT_TRUE(analysis.has_value());
    const FileDiagnostics& entry = analysis->begin()->second;
    EXPECT_EQ(entry.text, "\xEF\xBB\xBFout:\n    echo\n");
    ASSERT_EQ(entry.diagnostics.size(), 1u);
    EXPECT_EQ(entry.diagnostics[0].line, 2u);
    EXPECT_EQ(diagnostic_to_lsp(entry.text, entry.diagnostics[0])["range"],
              (json{{"end", {{"character", 4}, {"line", 1}}}, {"start", {{"character", 0}, {"line", 1}}}}));
}

TEST(LspAnalysis, ACancelledAnalysisIsEmpty) {
    AnalysisWorkspace workspace;
    workspace.open("a.mk", "out:\n    echo\n");
    // The cancel flag is set before the analysis starts, so the result has a value but no entries.
    workspace.state.cancel.set();
    auto analysis = analyze_open_documents(workspace.state);
    ASSERT_TRUE(analysis.has_value());
    EXPECT_TRUE(analysis->empty());
}

TEST(LspAnalysis, TheConfigurationOfTheCommandLine) {
    AnalysisWorkspace workspace;
    workspace.dir.write(".oxle.toml", "[global]\nenable = 3\n");  // broken, but not read
    const std::string config = workspace.dir.write("other.toml", "[global]\nextend-enable = [\"MK102\"]\n");
    workspace.open("a.mk", "lower = 1\n");
    // With no_config set, the broken .oxle.toml on disk is not read and the default rules find
    // nothing in "lower = 1".
    workspace.state.no_config = true;
    EXPECT_EQ(workspace.findings(), (Findings{{"a.mk", {}}}));
    workspace.state.no_config = false;
    // An explicit config_path replaces the file found on disk; here it enables MK102, which then
    // reports the lower-case variable.
    workspace.state.config_path = config;
    EXPECT_EQ(workspace.findings(), (Findings{{"a.mk", {"MK102 1:1 Variable 'lower' does not follow UPPER_CASE convention"}}}));
    // A config path that names no file gives a configuration finding, not an empty analysis.
    workspace.state.config_path = workspace.dir / "missing.toml";
    const Findings broken = workspace.findings();
    ASSERT_EQ(broken.at("a.mk").size(), 1u);
    EXPECT_TRUE(broken.at("a.mk")[0].starts_with("configuration 1:1 Invalid Oxle configuration: Failed to parse config file: "))
        << broken.at("a.mk")[0];
}

// A broken invariant (an exception) while one document is analysed, before its project is built
// or while its rules run: that document has no findings and carries the fault for the log; the
// documents around it are analysed as usual.
TEST(LspAnalysis, AFaultInOneDocumentLeavesTheOthersAnalysed) {
    AnalysisWorkspace workspace;
    workspace.open("a.mk", "X = OLD BOOM\n");
    workspace.open("b.mk", "X = OLD\n");
    workspace.open("c.mk", "X = OLD\n");
    // The injected settings source throws for c.mk before any rule runs. For the other documents
    // it returns one fake MK105 rule that marks "OLD" and throws when the text contains "BOOM", so
    // a.mk fails inside its rules.
    const SettingsSource settings_for = [](const WorkspaceState&, std::string_view path) -> Result<config::Settings> {
        if (path.ends_with("/c.mk")) throw std::logic_error("no settings");
        return testing::settings_with({testing::fake_rule(
            "MK105", [mark = testing::marker_check("MK105", "OLD")](const syntax::ParsedFile& parsed, std::string_view text) {
                if (text.find("BOOM") != std::string_view::npos) throw std::logic_error("broken");
                return mark(parsed, text);
            })});
    };

    auto analysis = analyze_open_documents(workspace.state, settings_for);

    ASSERT_TRUE(analysis.has_value());
    ASSERT_EQ(analysis->size(), 3u);
    // Results are keyed by absolute path, and each fault message is the exception's text after an
    // "internal error: " prefix.
    const FileDiagnostics& a = analysis->at(workspace.dir / "a.mk");
    EXPECT_TRUE(a.diagnostics.empty());
    EXPECT_EQ(a.fault, "internal error: broken");
    const FileDiagnostics& b = analysis->at(workspace.dir / "b.mk");
    ASSERT_EQ(b.diagnostics.size(), 1u);
    EXPECT_EQ(b.diagnostics[0].code, "MK105");
    EXPECT_FALSE(b.fault.has_value());
    const FileDiagnostics& c = analysis->at(workspace.dir / "c.mk");
    EXPECT_TRUE(c.diagnostics.empty());
    EXPECT_EQ(c.fault, "internal error: no settings");
}

TEST(LspAnalysis, DiagnosticObjects) {
    lint::Diagnostic warning;
    warning.code = "MK101";
    warning.message = "Line is too long";
    warning.line = 2;
    warning.column = 3;
    warning.end_line = 2;
    warning.end_column = 5;
    warning.severity = lint::Severity::Warning;
    EXPECT_EQ(diagnostic_to_lsp("x\n\xF0\x9F\x98\x80" "bcd\n", warning),
              (json{{"code", "MK101"},
                    {"codeDescription", {{"href", "https://oxle.dev/rules/mk101.md"}}},
                    {"message", "Line is too long"},
                    {"range", {{"end", {{"character", 5}, {"line", 1}}}, {"start", {{"character", 3}, {"line", 1}}}}},
                    {"severity", 2},
                    {"source", "oxle"}}));
    warning.severity = lint::Severity::Info;
    // The text is empty, yet the conversion still succeeds; Info maps to severity 3.
    EXPECT_EQ(diagnostic_to_lsp("", warning)["severity"], 3);
}

}  // namespace
}  // namespace oxle::lsp
