/*
 * Checks the rule set returned by all_rules against a hand-written table of expected flags, row by
 * row in code order, and checks that lint::rule_infos and RULE_CODES agree with the rule objects
 * at the same index. Further tests pin which rules format, check that a rule returns nothing from
 * the checks it does not implement, and check that every call builds new objects. The last test
 * checks that make_rule and default_rule_state reject a state of the wrong kind or an unknown
 * code. Adding a rule needs a kFlags row in the same position as in the registry.
 */
#include "rules/rule_set.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "lint/rule_codes.h"
#include "lint/rule_registry.h"
#include "project/project.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {
namespace {

using lint::Category;
using lint::LintRule;
using lint::ReadIssue;
using lint::RuleInfo;
using lint::RULE_CODES;

// Short aliases keep the columns of kFlags aligned under its header comment.
constexpr bool Y = true;
constexpr bool N = false;
constexpr Category SYN = Category::Syntax;
constexpr Category STY = Category::Style;
constexpr Category BP = Category::BestPractices;

// The flags every rule answers, and which of its three checks it implements.
struct Flags {
    std::string_view code;
    Category category;
    bool fixable;
    bool fix_is_unsafe;
    bool project_scope;
    bool formats;
    // The three check fields only matter when false: the matching check method is then expected to
    // return no findings for the sample input below. A true value is not checked in this file.
    bool checks_file;
    bool checks_project;
    bool checks_read_issue;
};

// clang-format off
constexpr Flags kFlags[] = {
    //code    category fix   unsafe project formats  file  project read
    {"MK001", SYN,     Y,    N,     N,      Y,       Y,    N,      N},
    {"MK002", SYN,     N,    N,     N,      N,       Y,    N,      N},
    {"MK003", SYN,     N,    N,     N,      N,       Y,    N,      N},
    {"MK004", SYN,     N,    N,     Y,      N,       Y,    Y,      N},
    {"MK005", SYN,     N,    N,     N,      N,       Y,    N,      N},
    {"MK006", SYN,     N,    N,     Y,      N,       Y,    Y,      N},
    {"MK007", SYN,     N,    N,     N,      N,       N,    N,      Y},
    {"MK101", STY,     Y,    N,     N,      Y,       Y,    N,      N},
    {"MK102", STY,     N,    N,     N,      N,       Y,    N,      N},
    {"MK103", STY,     N,    N,     N,      N,       Y,    N,      N},
    {"MK104", STY,     N,    N,     N,      N,       Y,    N,      N},
    {"MK105", STY,     Y,    N,     N,      Y,       Y,    N,      N},
    {"MK106", STY,     Y,    N,     N,      Y,       Y,    N,      N},
    {"MK201", BP,      Y,    Y,     Y,      N,       Y,    Y,      N},
    {"MK202", BP,      N,    N,     N,      N,       Y,    N,      N},
    {"MK203", BP,      Y,    Y,     N,      N,       Y,    N,      N},
    {"MK204", BP,      N,    N,     Y,      N,       Y,    Y,      N},
    {"MK205", BP,      N,    N,     Y,      N,       Y,    Y,      N},
    {"MK206", BP,      N,    N,     Y,      N,       N,    Y,      N},
    {"MK207", BP,      N,    N,     Y,      N,       N,    Y,      N},
    {"MK208", BP,      N,    N,     Y,      N,       N,    Y,      N},
    {"MK209", BP,      N,    N,     Y,      N,       N,    Y,      N},
    {"MK210", BP,      N,    N,     Y,      N,       N,    Y,      N},
    {"MK211", BP,      Y,    Y,     N,      N,       Y,    N,      N},
    {"MK212", BP,      N,    N,     Y,      N,       Y,    Y,      N},
    {"MK213", BP,      N,    N,     N,      N,       Y,    N,      N},
    {"MK214", BP,      N,    N,     Y,      N,       N,    Y,      N},
    {"MK215", BP,      N,    N,     Y,      N,       N,    Y,      N},
    {"MK216", BP,      N,    N,     Y,      N,       N,    Y,      N},
    {"MK217", BP,      N,    N,     Y,      N,       N,    Y,      N},
    {"MK218", BP,      Y,    N,     Y,      N,       Y,    Y,      N},
    {"MK301", BP,      N,    N,     Y,      N,       Y,    Y,      N},
};
// clang-format on

TEST(AllRules, ThirtyTwoRulesInCodeOrderWithTheirFlags) {
    const auto rules = all_rules();
    // Both sizes must match the table before the loop indexes kFlags and rule_infos by i; ASSERT
    // stops the test instead of reading past an array.
    ASSERT_EQ(rules.size(), std::size(kFlags));
    ASSERT_EQ(lint::rule_infos().size(), std::size(kFlags));
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const Flags& want = kFlags[i];
        const LintRule& rule = *rules[i];
        const RuleInfo& info = lint::rule_infos()[i];
        SCOPED_TRACE(want.code);
        // The one index i ties together the rule object, RULE_CODES, the kFlags row and the
        // registry entry, so all four must list the rules in the same order.
        EXPECT_EQ(rule.code(), RULE_CODES[i]);
        EXPECT_EQ(rule.code(), want.code);
        EXPECT_EQ(rule.category(), want.category);
        EXPECT_EQ(rule.fixable(), want.fixable);
        EXPECT_EQ(rule.fix_is_unsafe(), want.fix_is_unsafe);
        EXPECT_EQ(rule.project_scope(), want.project_scope);
        EXPECT_EQ(rule.formats(), want.formats);
        // The registry's descriptions answer the same as the rule objects.
        EXPECT_EQ(info.code, rule.code());
        EXPECT_EQ(info.name, rule.name());
        EXPECT_EQ(info.description, rule.description());
        EXPECT_EQ(info.category, rule.category());
        EXPECT_EQ(info.fixable, rule.fixable());
        EXPECT_EQ(info.fix_is_unsafe, rule.fix_is_unsafe());
        EXPECT_EQ(info.project_scope, rule.project_scope());
        EXPECT_EQ(info.formats, rule.formats());
        EXPECT_FALSE(rule.name().empty());
        EXPECT_FALSE(rule.description().empty());
    }
    // The first and last codes are pinned as well, which catches a list that is reordered but
    // still the right length.
    EXPECT_EQ(rules.front()->code(), "MK001");
    EXPECT_EQ(rules.back()->code(), "MK301");
}

TEST(AllRules, ExactlyFourFormatterRules) {
    std::vector<std::string_view> formatters;
    for (const auto& rule : all_rules()) {
        if (rule->formats()) formatters.push_back(rule->code());
    }
    // The vector is compared in order, so it lists the rules whose formats column is Y in kFlags,
    // in code order.
    EXPECT_EQ(formatters, (std::vector<std::string_view>{"MK001", "MK101", "MK105", "MK106"}));
}

class TemporaryDirectory {
public:
    TemporaryDirectory() {
        // The name joins this object's address and the gtest random seed, so two live objects
        // never share a directory; create_directories also accepts an existing one.
        path_ = std::filesystem::temp_directory_path() /
                ("oxle-registry-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::create_directories(path_);
    }
    // remove_all deletes the directory and everything written into it when the test ends.
    ~TemporaryDirectory() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A rule without a check finds nothing, even in input that is wrong in many ways at once.
TEST(AllRules, ChecksARuleDoesNotImplementFindNothing) {
    // The lines combine many faults at once, including space indentation, a repeated '@', a shell
    // call and an ifeq that is never closed.
    const std::string text =
        "all build: a a\n"
        "        echo $HOME\n"
        "\tcd sub\n"
        "\t@@make -C sub\n"
        "x:y = 1\n"
        "V = $(shell date)\n"
        "ifeq (a,b)\n"
        "include missing.mk $(NOPE)\n"
        ".IGNORE:\n"
        "a: a\n"
        "a:: b\n"
        "Mixed_Target: /usr/bin/thing\n";
    const syntax::ParsedFile parsed = syntax::parse_makefile(text);
    TemporaryDirectory dir;
    const auto entry = dir.path() / "Makefile";
    // The entry is written to disk at the same path that is passed to the project build.
    std::ofstream(entry) << text;
    auto project = project::build_project_from_source(entry.string(), text, project::ProjectOptions{});
    // Stops before the project is dereferenced below, printing the build error.
    ASSERT_TRUE(project) << project.error().to_string();
    // Two read issues of different kinds, so every read-issue check sees more than one variant.
    const std::vector<ReadIssue> issues = {lint::Unreadable{lint::UnreadableKind::Directory, "Permission denied"},
                                           lint::InvalidUtf8{3, 7}};

    const auto rules = all_rules();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const Flags& flags = kFlags[i];
        SCOPED_TRACE(flags.code);
        // Only checks that a rule does not implement are required to be empty; implemented checks
        // may report anything on this input.
        if (!flags.checks_file) {
            EXPECT_TRUE(rules[i]->check(parsed, text).empty());
        }
        if (!flags.checks_project) {
            EXPECT_TRUE(rules[i]->check_project(*project).empty());
        }
        if (!flags.checks_read_issue) {
            for (const ReadIssue& issue : issues) EXPECT_TRUE(rules[i]->check_read_issue(issue).empty());
        }
    }
}

TEST(AllRules, EachCallBuildsFreshObjectsWithTheSameAnswers) {
    const auto first = all_rules();
    const auto second = all_rules();
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Different addresses show that each all_rules call creates new rule objects rather than
        // sharing them.
        EXPECT_NE(first[i].get(), second[i].get());
        EXPECT_EQ(first[i]->code(), second[i]->code());
        EXPECT_EQ(first[i]->name(), second[i]->name());
    }
}

TEST(MakeRule, RefusesTheStateOfAnotherRule) {
    // A state type that belongs to another rule, or a plain default RuleState for a rule that
    // needs its own state such as MK104's RecipeLengthState, makes make_rule throw
    // std::logic_error; an unknown code makes default_rule_state throw std::out_of_range.
    EXPECT_THROW(make_rule("MK101", lint::NamingState{}), std::logic_error);
    EXPECT_THROW(make_rule("MK104", lint::RuleState()), std::logic_error);
    EXPECT_THROW(default_rule_state("MK999"), std::out_of_range);
}

}  // namespace
}  // namespace oxle::rules
