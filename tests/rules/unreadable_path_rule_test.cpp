#include "rules/unreadable_path_rule.h"

#include <gtest/gtest.h>

#include "rules/rule_set.h"
#include "rules/rule_support.h"
#include "rules/syntax_rules_support.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {
namespace {

TEST(UnreadablePathRuleTest, Flags) {
    auto rule = make_rule("MK007", {});
    EXPECT_EQ(rule->code(), "MK007");
    EXPECT_EQ(rule->name(), "Path could not be read");
    EXPECT_EQ(rule->category(), lint::Category::Syntax);
    EXPECT_FALSE(rule->fixable());
    EXPECT_FALSE(rule->project_scope());
    EXPECT_FALSE(rule->formats());
}

TEST(UnreadablePathRuleTest, OneFindingPerReadIssue) {
    struct Case {
        lint::ReadIssue issue;
        lint::Diagnostic finding;
    };
    // This text is appended unchanged after each prefix.
    const std::string error = "Permission denied (os error 13)";
    const std::vector<Case> cases = {
        {lint::Unreadable{lint::UnreadableKind::File, error},
         finding_at("MK007", "File could not be read: " + error, 1, 1)},
        {lint::Unreadable{lint::UnreadableKind::Directory, error},
         finding_at("MK007", "Directory could not be read, so any Makefile in it was missed: " + error, 1, 1)},
        {lint::Unreadable{lint::UnreadableKind::OtherPath, error},
         finding_at("MK007", "Path could not be read: " + error, 1, 1)},
        {lint::InvalidUtf8{3, 7},
         finding_at("MK007",
                    "File is not valid UTF-8; invalid bytes were replaced before linting and fixes are disabled", 3,
                    7, lint::Severity::Warning)},
    };
    auto rule = make_rule("MK007", {});
    for (const Case& c : cases) {
        EXPECT_EQ(rule->check_read_issue(c.issue), std::vector<lint::Diagnostic>{c.finding});
    }
}

// Even text that other syntax rules would flag yields nothing, because this rule reports only from
// check_read_issue.
TEST(UnreadablePathRuleTest, ParsedFilesGiveNothing) {
    EXPECT_TRUE(testing::check_text(*make_rule("MK007", {}), "else\n\tx\nfoo\n").empty());
}

}  // namespace
}  // namespace oxle::rules
