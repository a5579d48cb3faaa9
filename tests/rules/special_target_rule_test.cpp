/*
 * Tests MK005 and is_special_target. MK005 reports each special target that shares a rule line
 * with any other target, one finding per special name, always at column 1 of that line.
 * is_special_target accepts only exact, case-sensitive names from a fixed set.
 */
#include "rules/special_target_rule.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "rules/rule_set.h"
#include "rules/rule_support.h"
#include "rules/syntax_rules_support.h"

namespace oxle::rules {
namespace {

TEST(SpecialTargetAloneRuleTest, Flags) {
    auto rule = make_rule("MK005", {});
    EXPECT_EQ(rule->code(), "MK005");
    EXPECT_EQ(rule->name(), "Special target must stand alone");
    EXPECT_EQ(rule->category(), lint::Category::Syntax);
    EXPECT_FALSE(rule->fixable());
    EXPECT_FALSE(rule->project_scope());
}

TEST(SpecialTargetAloneRuleTest, SpecialTargetsSharingARuleLine) {
    struct Case {
        std::string text;
        std::vector<lint::Diagnostic> findings;
    };
    // The column is 1 even when the special name stands later on the line, as in "all .PHONY
    // .SILENT:".
    auto special = [](std::string_view name, std::uint64_t line) {
        return finding_at("MK005", fmt::format("Special target '{}' must be declared by itself", name), line, 1);
    };
    const std::vector<Case> cases = {
        {".PHONY all clean: x\n", {special(".PHONY", 1)}},
        {"X = 1\nall .PHONY .SILENT:\n", {special(".PHONY", 2), special(".SILENT", 2)}},
        {"a .EXPORT_ALL_VARIABLES .LOW_RESOLUTION_TIME .WAIT:\n",
         {special(".EXPORT_ALL_VARIABLES", 1), special(".LOW_RESOLUTION_TIME", 1), special(".WAIT", 1)}},
        {".PHONY: all clean\n", {}},
        {".phony all:\n", {}},
        {".PHONYX all:\n", {}},
        {"a.o b.o: c\n", {}},
    };
    auto rule = make_rule("MK005", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The expected order follows the names' order on the line.
        EXPECT_EQ(testing::check_text(*rule, c.text), c.findings);
    }
}

TEST(SpecialTargetAloneRuleTest, TableIsExactAndCaseSensitive) {
    for (std::string_view name :
         {".WAIT", ".PHONY", ".POSIX", ".IGNORE", ".SILENT", ".DEFAULT", ".ONESHELL", ".PRECIOUS", ".SUFFIXES",
          ".SECONDARY", ".NOTPARALLEL", ".INTERMEDIATE", ".DELETE_ON_ERROR", ".NOTINTERMEDIATE",
          ".SECONDEXPANSION", ".LOW_RESOLUTION_TIME", ".EXPORT_ALL_VARIABLES"}) {
        EXPECT_TRUE(is_special_target(name)) << name;
    }
    // A trailing blank or the empty string is rejected, so names are compared without trimming.
    for (std::string_view name : {".RECIPEPREFIX", ".Phony", "PHONY", ".PHONY ", ""}) {
        EXPECT_FALSE(is_special_target(name)) << name;
    }
}

}  // namespace
}  // namespace oxle::rules
