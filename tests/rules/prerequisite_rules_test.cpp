/*
 * Tests rule MK217, which warns when a phony target is an ordinary prerequisite of a non-phony
 * target and so forces that target to rebuild. Each case gives an entry Makefile, optional extra
 * files and the expected findings as Forced records. expect_phony_prerequisites turns those
 * records into warnings, compares them with check_project, and also requires the single-file check
 * of the entry to report nothing.
 */
#include "rules/prerequisite_rules.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "rules/project_rules_support.h"
#include "rules/rule_set.h"

namespace oxle::rules {
namespace {

using oxle::testing::ProjectFiles;
using oxle::testing::ScratchProject;

// One expected warning; column defaults to 1 and file to the entry Makefile, so most cases give
// only the prerequisite, the target and the line.
struct Forced {
    std::string prerequisite;
    std::string target;
    std::uint64_t line;
    std::uint64_t column = 1;
    std::string file = "Makefile";
};

struct PhonyCase {
    std::string entry;
    std::vector<Forced> findings;
    ProjectFiles files = {};
};

std::string forced_message(const Forced& forced) {
    return fmt::format(
        "Phony prerequisite '{}' forces non-phony target '{}' to rebuild; use an order-only prerequisite if this is "
        "only setup",
        forced.prerequisite, forced.target);
}

void expect_phony_prerequisites(const std::vector<PhonyCase>& cases) {
    const auto rule = make_rule("MK217", {});
    for (const PhonyCase& c : cases) {
        SCOPED_TRACE(c.entry);
        ScratchProject scratch;
        const project::Project project = scratch.build(c.entry, c.files);
        std::vector<lint::Diagnostic> want;
        for (const Forced& forced : c.findings) {
            want.push_back(scratch.finding("MK217", forced_message(forced), forced.line, forced.column,
                                           lint::Severity::Warning, forced.file));
        }
        EXPECT_EQ(rule->check_project(project), want);
        // project.files[0] is the entry file; its per-file check must stay empty, so findings come
        // only from the project-wide check.
        EXPECT_TRUE(rule->check(project.files[0].parsed, project.files[0].source).empty());
    }
}

TEST(PhonyPrerequisiteRule, OrdinaryPhonyPrerequisitesOfFileTargets) {
    const std::string clean = ".PHONY: clean\nclean:\n\trm -f out\n";
    // No finding is expected for order-only prerequisites, phony or recipe-less targets,
    // double-colon or pattern rules, "./clean", or texts that use .SECONDEXPANSION, an unresolved
    // include or a conditional. A repeated prerequisite is reported once, each target of "a b:"
    // separately, and a recipe from an earlier rule for the same target still counts.
    expect_phony_prerequisites({
        {clean + "build: clean\n\tcc -o build\n", {{"clean", "build", 4}}},
        {clean + "build: | clean\n\tcc -o build\n", {}},
        {clean + ".PHONY: build\nbuild: clean\n\tcc -o build\n", {}},
        {clean + "build: clean\n", {}},
        {clean + "build:: clean\n\tcc -o build\n", {}},
        {clean + "%.o: clean\n\tcc -o $@\n", {}},
        {clean + "build: clean clean\n\tcc -o build\n", {{"clean", "build", 4}}},
        {clean + "a b: clean\n\tcc -o $@\n", {{"clean", "a", 4}, {"clean", "b", 4}}},
        {clean + "build: ./clean\n\tcc -o build\n", {}},
        {clean + "build:\n\tcc -o build\nbuild: clean\n", {{"clean", "build", 6}}},
        {clean + ".SECONDEXPANSION:\nbuild: clean\n\tcc -o build\n", {}},
        {clean + "include missing.mk\nbuild: clean\n\tcc -o build\n", {}},
        {clean + "ifeq (a,b)\nbuild: clean\n\tcc -o build\nendif\n", {}},
        {"include rules.mk\n" + clean, {{"clean", "build", 2, 1, "rules.mk"}},
         {{"rules.mk", "\nbuild: clean\n\tcc -o build\n"}}},
    });
}

}  // namespace
}  // namespace oxle::rules
