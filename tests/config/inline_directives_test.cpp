/*
 * These tests check apply_inline_directives, which removes findings silenced by "# oxle-..."
 * comment lines in a Makefile text and keeps the rest in their order. A bad directive fails with
 * its line number, even when there are no findings. The tests also step through
 * parse_directive_rules, which yields rule indexes or an error one at a time. They check how
 * InvalidInlineConfig is shown as text, as an error and as stream output.
 */
#include "config/inline_directives.h"

#include <sstream>

#include <gtest/gtest.h>

namespace oxle::config {
namespace {

using lint::Diagnostic;

// Only the code and line are set, because the filter matches on these two.
Diagnostic finding(std::string code, std::uint32_t line) {
    Diagnostic diagnostic;
    diagnostic.code = std::move(code);
    diagnostic.line = line;
    return diagnostic;
}

// The (code, line) pairs kept, written "MK101@3".
std::vector<std::string> kept(std::string_view text, std::vector<Diagnostic> diagnostics) {
    // An error adds a test failure and returns an empty list.
    auto result = apply_inline_directives(text, std::move(diagnostics));
    EXPECT_TRUE(result) << (result ? "" : result.error().message);
    std::vector<std::string> out;
    if (result) {
        for (const Diagnostic& d : *result) out.push_back(d.code + "@" + std::to_string(d.line));
    }
    return out;
}

// One finding of `code` on each line from 1 to `lines`.
std::vector<Diagnostic> every_line(std::string code, std::uint32_t lines) {
    std::vector<Diagnostic> out;
    for (std::uint32_t line = 1; line <= lines; ++line) out.push_back(finding(code, line));
    return out;
}

using Kept = std::vector<std::string>;

TEST(InlineDirectives, SilenceLinesAndRegions) {
    struct Case {
        std::string name;
        std::string text;
        std::vector<Diagnostic> findings;
        Kept kept;
    };
    const std::vector<Case> cases = {
        {"disable without a list covers every rule from its own line on", "a\n# oxle-disable\nb\nc\n",
         {finding("MK101", 1), finding("MK101", 2), finding("MK001", 3), finding("MK301", 4)},
         {"MK101@1"}},
        {"disable and enable bound a region", "x\n# oxle-disable MK101\nx\nx\n# oxle-enable MK101\nx\n",
         every_line("MK101", 6), {"MK101@1", "MK101@5", "MK101@6"}},
        {"disable-next-line with lower case, a comma and a blank",
         "# oxle-disable-next-line mk101, mk102\nx\nx\n",
         {finding("MK101", 2), finding("MK102", 2), finding("MK103", 2), finding("MK101", 3)},
         {"MK103@2", "MK101@3"}},
        {"space-indented directive counts", "x\n   # oxle-disable-line MK101\n", every_line("MK101", 2), {"MK101@1"}},
        {"no blank after the hash counts", "#oxle-disable-line MK101\n", every_line("MK101", 1), {}},
        {"a TAB-indented comment is a recipe line, not a directive", "\t# oxle-disable-line MK101\n",
         every_line("MK101", 1), {"MK101@1"}},
        {"look-alikes are ordinary lines", "## oxle-disable\n# OXLE-disable\nx # oxle-disable\n",
         every_line("MK101", 3), {"MK101@1", "MK101@2", "MK101@3"}},
        {"all in any letter case", "# oxle-disable-line ALL\n# oxle-disable-line All\n",
         {finding("MK001", 1), finding("MK218", 2)}, {}},
        {"consecutive disable-next-line directives", "# oxle-disable-next-line MK101\n# oxle-disable-next-line MK102\nx\n",
         {finding("MK101", 2), finding("MK102", 2), finding("MK101", 3), finding("MK102", 3)},
         {"MK102@2", "MK101@3"}},
        {"disable-next-line before a blank line silences only the blank", "# oxle-disable-next-line MK101\n\nx\n",
         every_line("MK101", 3), {"MK101@1", "MK101@3"}},
        {"enable cancels disable-next-line for its codes",
         "# oxle-disable-next-line MK101 MK102\n# oxle-enable MK101\n",
         {finding("MK101", 2), finding("MK102", 2)}, {"MK101@2"}},
        {"CR LF endings give the same lines", "x\r\n# oxle-disable-line MK101\r\nx\r\n", every_line("MK101", 3),
         {"MK101@1", "MK101@3"}},
        {"findings past the end and at line 0", "# oxle-disable MK101\n",
         {finding("MK101", 0), finding("MK101", 2), finding("MK102", 1)}, {"MK101@2", "MK102@1"}},
        {"disable-next-line on the last line has no effect", "x\n# oxle-disable-next-line MK101",
         every_line("MK101", 3), {"MK101@1", "MK101@2", "MK101@3"}},
        {"an empty text has no lines", "", every_line("MK101", 1), {"MK101@1"}},
        {"kept findings keep their order", "# oxle-disable-line MK102\n",
         {finding("MK103", 1), finding("MK102", 1), finding("MK101", 1)}, {"MK103@1", "MK101@1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(kept(c.text, c.findings), c.kept) << c.name;
}

TEST(InlineDirectives, MalformedDirectivesFailWithTheirLine) {
    struct Case {
        std::string text;
        InvalidDirective error;
    };
    const std::vector<Case> cases = {
        {"x\n# oxle-disable-line MK999\n", {2, "Unknown rule in inline configuration: MK999"}},
        {"# oxle-disable-line all,MK101\n", {1, "Unknown rule in inline configuration: all"}},
        {"# oxle-disable-nextline MK101\n", {1, "Unknown inline configuration directive: oxle-disable-nextline"}},
        {"# oxle-frobnicate MK999\n", {1, "Unknown rule in inline configuration: MK999"}},
        {"# oxle-disable-line:MK101\n", {1, "Unknown inline configuration directive: oxle-disable-line:MK101"}},
        {"# oxle-disable MK101\n# oxle-enable mk10x\n# oxle-bogus\n", {2, "Unknown rule in inline configuration: mk10x"}},
    };
    for (const Case& c : cases) {
        // Directives are read even when there is nothing to silence.
        auto result = apply_inline_directives(c.text, {});
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error(), c.error) << c.text;
    }
}

TEST(InlineDirectives, DirectiveRulesAreYieldedInOrder) {
    // Commas, blanks and tabs all split names, empty pieces are skipped, and a repeated code is
    // yielded again.
    DirectiveRules rules = parse_directive_rules(" mk102,,MK101\tmk102 ");
    std::vector<std::string_view> codes;
    while (auto code = rules.next()) codes.push_back(lint::RULE_CODES[code->value()]);
    EXPECT_EQ(codes, (std::vector<std::string_view>{"MK102", "MK101", "MK102"}));
    DirectiveRules all = parse_directive_rules("aLL");
    std::size_t count = 0;
    while (all.next()) ++count;
    // "all" in any letter case yields every rule once, 32 in all.
    EXPECT_EQ(count, 32u);
    DirectiveRules bad = parse_directive_rules("MK101 nope MK102");
    // MK101 sits at index 7 of RULE_CODES. After the error for "nope" the sequence ends, so MK102
    // is never yielded.
    EXPECT_EQ(bad.next()->value(), 7u);
    EXPECT_EQ(bad.next()->error(), "Unknown rule in inline configuration: nope");
    EXPECT_FALSE(bad.next().has_value());
}

// The display form is "path:line: message", to_error keeps that text, and operator<< writes a
// structured debug form with the field names.
TEST(InlineDirectives, InvalidInlineConfigDisplay) {
    InvalidInlineConfig config{"Makefile", {3, "Unknown rule in inline configuration: MK999"}};
    EXPECT_EQ(config.to_string(), "Makefile:3: Unknown rule in inline configuration: MK999");
    EXPECT_EQ(config.to_error().to_string(), config.to_string());
    std::ostringstream debug;
    debug << config;
    EXPECT_EQ(debug.str(),
              "InvalidInlineConfig { path: \"Makefile\", directive: InvalidDirective { line: 3, message: \"Unknown "
              "rule in inline configuration: MK999\" } }");
}

}  // namespace
}  // namespace oxle::config
