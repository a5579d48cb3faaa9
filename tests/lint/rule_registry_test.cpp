#include "lint/rule_registry.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "lint/rule_codes.h"
#include "project/project.h"
#include "syntax/parsed_file.h"

namespace oxle::lint {
namespace {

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
    ASSERT_EQ(rules.size(), std::size(kFlags));
    ASSERT_EQ(rule_infos().size(), std::size(kFlags));
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const Flags& want = kFlags[i];
        const LintRule& rule = *rules[i];
        const RuleInfo& info = rule_infos()[i];
        SCOPED_TRACE(want.code);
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
    EXPECT_EQ(rules.front()->code(), "MK001");
    EXPECT_EQ(rules.back()->code(), "MK301");
}

TEST(AllRules, ExactlyFourFormatterRules) {
    std::vector<std::string_view> formatters;
    for (const auto& rule : all_rules()) {
        if (rule->formats()) formatters.push_back(rule->code());
    }
    EXPECT_EQ(formatters, (std::vector<std::string_view>{"MK001", "MK101", "MK105", "MK106"}));
}

TEST(AllRules, NamesAndDescriptionsAsRulesShowThem) {
    EXPECT_EQ(rule_info("MK001").name, "Recipe must use tab indentation");
    EXPECT_EQ(rule_info("MK213").name, "$(shell ...) in a variable Make expands every time it is read");
    EXPECT_EQ(rule_info("MK301").description,
              "Checks GNU constructs against an explicit POSIX.1-2017 or POSIX.1-2024 source-syntax profile. "
              "Reports nonportable assignments, directives, rules, special targets, functions, and automatic "
              "variables. Does not execute Make or certify recipe shell portability.");
    EXPECT_THROW(rule_info("MK999"), std::out_of_range);
    EXPECT_THROW(rule_info("mk001"), std::out_of_range);
}

class TemporaryDirectory {
public:
    TemporaryDirectory() {
        path_ = std::filesystem::temp_directory_path() /
                ("oxle-registry-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::create_directories(path_);
    }
    ~TemporaryDirectory() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A rule without a check finds nothing, even in input that is wrong in many ways at once.
TEST(AllRules, ChecksARuleDoesNotImplementFindNothing) {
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
    std::ofstream(entry) << text;
    auto project = project::build_project_from_source(entry.string(), text, project::ProjectOptions{});
    ASSERT_TRUE(project) << project.error().to_string();
    const std::vector<ReadIssue> issues = {Unreadable{UnreadableKind::Directory, "Permission denied"},
                                           InvalidUtf8{3, 7}};

    const auto rules = all_rules();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const Flags& flags = kFlags[i];
        SCOPED_TRACE(flags.code);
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
        EXPECT_NE(first[i].get(), second[i].get());
        EXPECT_EQ(first[i]->code(), second[i]->code());
        EXPECT_EQ(first[i]->name(), second[i]->name());
    }
}

TEST(RuleDocUrl, BaseAddressThenLowerCasedCode) {
    EXPECT_EQ(rule_doc_url("MK101"), std::string(kRuleDocBaseUrl) + "mk101.md");
    EXPECT_EQ(rule_doc_url("MK301"), "https://oxle.dev/rules/mk301.md");
    // Only ASCII letters change case.
    EXPECT_EQ(rule_doc_url("MK\xC3\x89"), std::string(kRuleDocBaseUrl) + "mk\xC3\x89.md");
    EXPECT_TRUE(kRuleDocBaseUrl.ends_with('/'));
}

TEST(Category, Words) {
    EXPECT_EQ(category_word(Category::Syntax), "syntax");
    EXPECT_EQ(category_word(Category::Style), "style");
    EXPECT_EQ(category_word(Category::BestPractices), "best-practices");
}

// A finding without an end still carries a usable start; absent ends stay absent together.
TEST(Diagnostic, StartWithoutEnd) {
    Diagnostic diagnostic;
    diagnostic.code = "MK002";
    diagnostic.line = 4;
    diagnostic.column = 2;
    EXPECT_EQ(diagnostic.line, 4u);
    EXPECT_EQ(diagnostic.column, 2u);
    EXPECT_FALSE(diagnostic.end_line);
    EXPECT_FALSE(diagnostic.end_column);
    EXPECT_FALSE(diagnostic.fixable);
    EXPECT_FALSE(diagnostic.path);
    // Positions hold any 64-bit line number.
    diagnostic.line = std::uint64_t{1} << 40;
    EXPECT_EQ(diagnostic.line, std::uint64_t{1} << 40);
}

}  // namespace
}  // namespace oxle::lint
