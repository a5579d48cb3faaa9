#include "rules/recipe_tab_rule.h"

#include <gtest/gtest.h>

#include "lint/fix_apply.h"
#include "rules/rule_set.h"
#include "rules/syntax_rules_support.h"

namespace oxle::rules {
namespace {

using testing::check_text;

struct Finding {
    std::uint64_t line = 0;
    std::uint64_t end_column = 0;
    std::string message;
    std::string fix_description;  // empty: no fix
    std::string replacement;
    lint::Applicability applicability = lint::Applicability::Safe;
};

lint::Diagnostic expected(const Finding& f) {
    lint::Diagnostic d;
    d.code = "MK001";
    d.message = f.message;
    d.line = f.line;
    d.column = 1;
    d.end_line = f.line;
    d.end_column = f.end_column;
    d.severity = lint::Severity::Error;
    if (!f.fix_description.empty()) {
        d.fix = lint::Fix{f.fix_description, {lint::TextEdit{f.line, 1, f.line, f.end_column, f.replacement}},
                          f.applicability};
        d.fixable = true;
    }
    return d;
}

constexpr const char* kTabMessage = "Recipe must be indented with tab, not spaces";
constexpr const char* kTabFix = "Replace spaces with tab";
constexpr const char* kActiveMessage = "Recipe must be indented with the active recipe prefix, not spaces";

TEST(RecipeTabRuleTest, Flags) {
    auto rule = make_rule("MK001", {});
    EXPECT_EQ(rule->code(), "MK001");
    EXPECT_EQ(rule->name(), "Recipe must use tab indentation");
    EXPECT_EQ(rule->category(), lint::Category::Syntax);
    EXPECT_TRUE(rule->fixable());
    EXPECT_FALSE(rule->fix_is_unsafe());
    EXPECT_FALSE(rule->project_scope());
    EXPECT_TRUE(rule->formats());
}

TEST(RecipeTabRuleTest, FindingsAndFixedText) {
    struct Case {
        std::string text;
        std::vector<Finding> findings;
        std::string fixed;  // the text after applying every fix
    };
    const std::vector<Case> cases = {
        {"all:\n    echo hi\n", {{2, 5, kTabMessage, kTabFix, "\t"}}, "all:\n\techo hi\n"},
        // A mixed prefix that begins with spaces is replaced whole.
        {"all:\n  \techo hi\n", {{2, 4, kTabMessage, kTabFix, "\t"}}, "all:\n\techo hi\n"},
        // A prefix that begins with a tab is correct whatever follows.
        {"all:\n\t  echo hi\n", {}, "all:\n\t  echo hi\n"},
        {"all:\n\techo a\n    echo b\n\techo c\n", {{3, 5, kTabMessage, kTabFix, "\t"}},
         "all:\n\techo a\n\techo b\n\techo c\n"},
        // Inline recipes are never reported.
        {"all: ; echo hi\n", {}, "all: ; echo hi\n"},
        {"a:\n  echo a\nb:\n   echo b\n", {{2, 3, kTabMessage, kTabFix, "\t"}, {4, 4, kTabMessage, kTabFix, "\t"}},
         "a:\n\techo a\nb:\n\techo b\n"},
        // An include above the recipe may change the prefix; one below it cannot.
        {"include other.mk\nall:\n    echo hi\n", {{3, 5, kActiveMessage, "", ""}},
         "include other.mk\nall:\n    echo hi\n"},
        {"-include other.mk\nall:\n    echo hi\n", {{3, 5, kActiveMessage, "", ""}},
         "-include other.mk\nall:\n    echo hi\n"},
        {"all:\n    echo hi\ninclude other.mk\n", {{2, 5, kTabMessage, kTabFix, "\t"}},
         "all:\n\techo hi\ninclude other.mk\n"},
        // A prefix set under a branch the parser cannot judge is not known: no fix.
        {"ifdef X\n.RECIPEPREFIX = >\nendif\nall:\n    echo hi\n", {{5, 5, kActiveMessage, "", ""}},
         "ifdef X\n.RECIPEPREFIX = >\nendif\nall:\n    echo hi\n"},
        // Nobody can tell which prefix a shell command sets.
        {".RECIPEPREFIX != echo x\nall:\n    echo hi\n", {}, ".RECIPEPREFIX != echo x\nall:\n    echo hi\n"},
        {"", {}, ""},
    };
    auto rule = make_rule("MK001", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<lint::Diagnostic> want;
        for (const Finding& f : c.findings) want.push_back(expected(f));
        const std::vector<lint::Diagnostic> got = check_text(*rule, c.text);
        EXPECT_EQ(got, want);
        EXPECT_EQ(lint::apply_fixes(c.text, got).text, c.fixed);
    }
}

// Make reads a space-indented line as part of the Makefile, not as a command. With a reference
// in its code that reading can act (print, stop, define), so making it a command changes what
// Make does: the fix stays, but unsafe. Without a reference Make stops with "missing separator",
// and the fix only mends that.
TEST(RecipeTabRuleTest, LinesMakeReadsWhenParsingGetAnUnsafeFix) {
    constexpr auto kUnsafe = lint::Applicability::Unsafe;
    constexpr auto kSafe = lint::Applicability::Safe;
    struct Case {
        std::string text;
        std::uint64_t line;
        std::uint64_t end_column;
        lint::Applicability applicability;
    };
    const std::vector<Case> cases = {
        {"a:\n $(info x)\n\techo a\n", 2, 2, kUnsafe},
        {"a:\nifndef MODE\n    $(error MODE must be set)\nendif\n", 3, 5, kUnsafe},
        {"a:\n  $(eval B := 1)\n", 2, 3, kUnsafe},
        {"a:\n  $(foreach v,1 2,$(info $(v)))\n", 2, 3, kUnsafe},
        {"a:\n  ${info x}\n", 2, 3, kUnsafe},
        {"a:\n  $X\n", 2, 3, kUnsafe},
        {"a:\n  @$(info x)\n", 2, 3, kUnsafe},
        // A reference further on is expanded while Make reads the line, and may make it a rule.
        {"a:\n  echo $(Y)\n", 2, 3, kUnsafe},
        {"a:\n  echo \\\n  $(info x)\n", 2, 3, kUnsafe},
        // "$$" is no reference, and a reference in a comment is never expanded.
        {"a:\n  echo $$x\n", 2, 3, kSafe},
        {"a:\n  echo hi # $(X)\n", 2, 3, kSafe},
        {"a:\n  override X\n", 2, 3, kSafe},
    };
    auto rule = make_rule("MK001", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<lint::Diagnostic> got = check_text(*rule, c.text);
        EXPECT_EQ(got, std::vector<lint::Diagnostic>{expected(
                           {c.line, c.end_column, kTabMessage, kTabFix, "\t", c.applicability})});
    }
}

// Where the walk of the file up to the line knows what the line expands to, and that is neither
// blank (Make skips the line) nor holds a ':' (Make reads a rule), Make stops at the line with
// "missing separator": the fix only mends it and is safe.
TEST(RecipeTabRuleTest, LinesMakeRefusesOnceExpandedGetASafeFix) {
    constexpr auto kUnsafe = lint::Applicability::Unsafe;
    constexpr auto kSafe = lint::Applicability::Safe;
    struct Case {
        std::string text;
        std::uint64_t line;
        lint::Applicability applicability;
    };
    const std::vector<Case> cases = {
        // Automatic variables hold nothing while Make reads the file; CC and RM keep Make's defaults.
        {"prog: prog.o\n    $(CC) -o $@ $^\n", 2, kSafe},
        {"clean:\n    $(RM) $@ $(OUTPUT_OPTION)\n", 2, kSafe},
        {"prog:\n    echo $@\n", 2, kSafe},
        {"prog:\n    $@ $^ $<\n", 2, kUnsafe},
        // Known values: an '=' or ';' or a directive's name expanded is no statement to Make.
        {"X = gcc\nprog:\n    $(X) -c\n", 3, kSafe},
        {"X := a = b\nprog:\n    $(X)\n", 3, kSafe},
        {"X = a;b\nprog:\n    $(X)\n", 3, kSafe},
        {"X = export\nprog:\n    $(X) Y\n", 3, kSafe},
        {"X = 1\nifeq ($(X),1)\nY = y\nendif\nprog:\n    $(Y) z # a:b\n", 6, kSafe},
        {"prog:\n    $(subst -,+,a-b)\n", 2, kSafe},
        // Blank or holding a ':', the line means something to Make.
        {"X = a:b\nprog:\n    $(X)\n", 3, kUnsafe},
        {"E =\nprog:\n    $(E) $(E)\n", 3, kUnsafe},
        {"prog:\n    $(subst -,:,a-b)\n", 2, kUnsafe},
        {"CC = c:\nprog:\n    $(CC) x\n", 3, kUnsafe},
        // The value in force where Make reads the line, not a later one.
        {"prog:\n    $(X) y\nX = 1\n", 2, kUnsafe},
        {"X = a:b\nprog:\n    $(X) y\nX = z\n", 3, kUnsafe},
        {"X = z\nprog:\n    $(X) y\nX = a:b\n", 3, kSafe},
        // Unknown: the environment, commands, eval before the line, a continued line.
        {"prog:\n    $(UNSET) x\n", 2, kUnsafe},
        {"prog:\n    echo $(PATH)\n", 2, kUnsafe},
        {"prog:\n    $(shell echo x) y\n", 2, kUnsafe},
        {"X = x\n$(eval X = a:b)\nprog:\n    $(X)\n", 4, kUnsafe},
        {"X = y\nprog:\n    $(X) \\\n    z\n", 3, kUnsafe},
    };
    auto rule = make_rule("MK001", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<lint::Diagnostic> got = check_text(*rule, c.text);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_TRUE(got[0].fix.has_value());
        EXPECT_EQ(got[0].line, c.line);
        EXPECT_EQ(got[0].fix->applicability, c.applicability);
    }
}

// A file whose parse the evaluation walk cannot follow still gets its finding and its fix.
TEST(RecipeTabRuleTest, AWalkThatCannotFollowTheParseLeavesTheFix) {
    const std::string text = "X = 1\n\tdefine t\nifeq (a,b)\nendef\nall:\n    $(CC) x\n";
    std::vector<lint::Diagnostic> got;
    ASSERT_NO_THROW(got = check_text(*make_rule("MK001", {}), text));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].line, 6u);
    EXPECT_TRUE(got[0].fix.has_value());
}

TEST(RecipeTabRuleTest, OtherRecipePrefixIsWrittenByTheFix) {
    const std::string text = ".RECIPEPREFIX = >\nall:\n    echo hi\n";
    auto got = check_text(*make_rule("MK001", {}), text);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], expected({3, 5, "Recipe must be indented with the recipe prefix '>', not spaces",
                                "Replace spaces with the recipe prefix '>'", ">"}));
    EXPECT_EQ(lint::apply_fixes(text, got).text, ".RECIPEPREFIX = >\nall:\n>echo hi\n");
}

// A recipe line the physical lines do not cover reads as under the default tab prefix.
TEST(RecipeTabRuleTest, MissingPhysicalLineFallsBackToTab) {
    const std::string text = ".RECIPEPREFIX = >\nall:\n    echo hi\n";
    syntax::ParsedFile parsed = syntax::parse_makefile(text);
    parsed.physical_lines.resize(2);
    EXPECT_EQ(make_rule("MK001", {})->check(parsed, text),
              std::vector<lint::Diagnostic>{expected({3, 5, kTabMessage, kTabFix, "\t"})});
}

}  // namespace
}  // namespace oxle::rules
