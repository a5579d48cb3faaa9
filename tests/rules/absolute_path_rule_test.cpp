#include "rules/absolute_path_rule.h"

#include <gtest/gtest.h>

#include "rules/rule_set.h"
#include "rules/rule_support.h"
#include "rules/syntax_rules_support.h"

namespace oxle::rules {
namespace {

using testing::check_text;

// At the assignment's line, column 1.
lint::Diagnostic variable(std::string_view name, std::uint64_t line) {
    return finding_at("MK202", "Variable '" + std::string(name) + "' contains hardcoded absolute path", line, 1,
                      lint::Severity::Warning);
}

lint::Diagnostic recipe(std::uint64_t line, std::uint64_t column) {
    return finding_at("MK202", "Recipe contains hardcoded absolute path", line, column, lint::Severity::Warning);
}

TEST(AbsolutePathRule, PathWordTest) {
    for (std::string_view word : {"/usr/bin", "/x", "C:\\dir", "1:\\", "/:", "\u00e9:\\x", "/x)"}) {
        EXPECT_TRUE(is_absolute_path_word(word)) << word;
    }
    for (std::string_view word : {"", "/", "//server/share", "C:/dir", "C:", "C\\:",
                                  "./bin", "$(PREFIX)/bin", "\"/usr/bin\"", "ab:\\", "\u00e9:"}) {
        EXPECT_FALSE(is_absolute_path_word(word)) << word;
    }
}

TEST(AbsolutePathRule, Findings) {
    struct Case {
        std::string text;
        std::vector<lint::Diagnostic> findings;
    };
    const std::vector<Case> cases = {
        {"PREFIX = /usr/local\n", {variable("PREFIX", 1)}},
        {"PREFIX = $(HOME)/local\n", {}},
        // One finding per assignment, however many absolute words.
        {"TOOLS := C:\\tools D:\\other\n", {variable("TOOLS", 1)}},
        {"SHARE = //server/share\nROOT = /\nREL = ./bin bin\nEMPTY =\n", {}},
        // Every operator, modifier and branch; target-specific assignments and define blocks too.
        {"override X ?= a /opt\n", {variable("X", 1)}},
        {"ifeq (a,b)\nX += /opt\nendif\n", {variable("X", 2)}},
        {"t: DIR = /opt\n", {variable("DIR", 1)}},
        {"define D\n  /etc/x\nendef\n", {variable("D", 1)}},
        // Words are cut at white space only, Unicode white space included.
        {"X = $(call f, /x)\n", {variable("X", 1)}},
        {"X = a\u00a0/x\n", {variable("X", 1)}},
        {"X = \"/usr/bin\"\n", {}},
        // Recipe lines at the column of their command; inline recipes too.
        {"out:\n\tcp out /tmp/\n", {recipe(2, 2)}},
        {"out: ; /bin/true\n", {recipe(1, 8)}},
        {"out:\n\t@-/bin/true\n\techo ok\n", {recipe(2, 4)}},
        {"out:\n\techo a \\\n\t/x\n", {recipe(2, 2)}},
        // Assignment findings first, then recipe findings.
        {"out:\n\t/bin/true\nX = /a\n", {variable("X", 3), recipe(2, 2)}},
    };
    auto rule = make_rule("MK202", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(check_text(*rule, c.text), c.findings);
    }
}

}  // namespace
}  // namespace oxle::rules
