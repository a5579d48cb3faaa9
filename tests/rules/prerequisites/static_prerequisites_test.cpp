/*
 * Tests analyze_static_prerequisites, the MK216 rule built on it, and the PrerequisiteCoverage it
 * fills: one edge per target–prerequisite pair with an outcome name, a tally of outcomes, root
 * blockers and local exclusions. expect_classification builds each case in a scratch project and
 * requires the direct call and the rule's check_project to give the same findings. It then
 * compares edges, blockers and an outcome tally derived from the expected edges. Separate tests
 * cover inactive lines, very deep inputs on a small stack, how often the file system is asked, and
 * split_vpath.
 */
#include "rules/prerequisites/static_prerequisites.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "project/project.h"
#include "project/small_stack_thread.h"
#include "rules/prerequisites/counting_file_system.h"
#include "rules/project_rules_support.h"
#include "rules/rule_set.h"

namespace oxle::rules::prerequisites {
namespace {

using oxle::testing::ProjectFiles;
using oxle::testing::ScratchProject;

using Edge = std::tuple<std::string, std::string, std::string>;  // target, prerequisite, outcome

// An expected MK216 finding; line and column are 1-based and default to the start of the file, so
// most rows give only prerequisite and target.
struct Missing {
    std::string prerequisite;
    std::string target;
    std::uint64_t line = 1;
    std::uint64_t column = 1;
};

// One row: entry text, expected edges in coverage order, expected findings, extra files (empty
// text is enough to make a file exist), expected root blockers and the entry file's name.
struct ClassificationCase {
    std::string entry;
    std::vector<Edge> edges;
    std::vector<Missing> findings = {};
    ProjectFiles files = {};
    RootBlockerCounts blockers = {};
    std::string entry_name = "Makefile";
};

// Builds the MK216 message so rows need only the two names.
std::string missing_message(const Missing& missing) {
    return fmt::format("Prerequisite '{}' of target '{}' was not found and has no usable visible build rule",
                       missing.prerequisite, missing.target);
}

// Keeps only target, prerequisite and outcome so rows need not spell out paths and lines; full
// records are compared in CoverageRecordsSourcesLinesAndExclusions.
std::vector<Edge> edges_of(const PrerequisiteCoverage& coverage) {
    std::vector<Edge> edges;
    for (const CoverageEdge& edge : coverage.edges) edges.emplace_back(edge.target, edge.prerequisite, edge.outcome);
    return edges;
}

void expect_classification(const std::vector<ClassificationCase>& cases) {
    // One rule object serves all rows; its check_project result must equal the direct analysis
    // call for each.
    const auto rule = make_rule("MK216", {});
    for (const ClassificationCase& c : cases) {
        SCOPED_TRACE(c.entry);
        ScratchProject scratch;
        const project::Project project = scratch.build(c.entry, c.files, c.entry_name);
        // Expected findings point into the scratch file named by entry_name, so a "rules.mk" entry
        // yields paths to that file.
        std::vector<lint::Diagnostic> want;
        for (const Missing& missing : c.findings) {
            want.push_back(scratch.finding("MK216", missing_message(missing), missing.line, missing.column,
                                           lint::Severity::Warning, c.entry_name));
        }
        PrerequisiteCoverage coverage;
        EXPECT_EQ(analyze_static_prerequisites(project, &coverage), want);
        EXPECT_EQ(rule->check_project(project), want);
        EXPECT_EQ(edges_of(coverage), c.edges);
        EXPECT_EQ(coverage.root_blockers, c.blockers);
        // The tally is derived from the rows' edges, so each expected edge must be counted once in
        // coverage.outcomes; the map type matches that member so EXPECT_EQ can compare them.
        std::map<std::string, std::uint64_t, std::less<>> outcomes;
        for (const Edge& edge : c.edges) ++outcomes[std::get<2>(edge)];
        EXPECT_EQ(coverage.outcomes, outcomes);
    }
}

// These outcomes need no file lookup: special targets, pattern rules, -l words and .WAIT, and
// prerequisites that are targets themselves, where "./gen2" matches "gen2". "$$x" becomes "$x",
// still not literal, so it is unresolved rather than missing.
TEST(StaticPrerequisites, TargetsAndNamesDecideFirst) {
    expect_classification({
        {".PRECIOUS: foo.o\n", {{".PRECIOUS", "foo.o", "special_target"}}},
        {"%.o: %.c\n\tcc -c $<\n", {{"%.o", "%.c", "pattern_declaration"}}},
        {"out: -lm .WAIT\n", {{"out", "-lm", "unsupported_name"}, {"out", ".WAIT", "unsupported_name"}}},
        {"out: gen ./gen2\ngen:\n\ttouch $@\n./gen2:\n",
         {{"out", "gen", "declared_target"}, {"out", "gen2", "declared_target"}}},
        // An excluded rule line's targets count as declared.
        {"X := $(UNDEF)\nlib.a: $(X)\nout: lib.a\n", {{"out", "lib.a", "declared_target"}}},
        {"out: $$x\n", {{"out", "$x", "unresolved_prerequisites"}}},
    });
}

// With a blocked root, each edge not settled by target or name becomes root_excluded and no
// finding is made; rows block through a fragment name, a ';' in VPATH, an unresolved VPATH, and
// vpath lines with "%%", ';' or a drive-letter directory.
TEST(StaticPrerequisites, BlockedRootsClassifyEveryEdgeWithoutFindings) {
    expect_classification({
        {"out: in.c\n.PRECIOUS: in.c\n%.o: %.c\n\tcc\n",
         {{"%.o", "%.c", "pattern_declaration"}, {".PRECIOUS", "in.c", "special_target"}, {"out", "in.c", "root_excluded"}},
         {},
         {},
         {{"fragment_root", 1}},
         "rules.mk"},
        {"VPATH = src;lib\nout: x.c\n", {{"out", "x.c", "root_excluded"}}, {}, {}, {{"unsupported_vpath", 1}}},
        {"VPATH = $(UNDEF)\nout: x.c\n",
         {{"out", "x.c", "root_excluded"}},
         {},
         {},
         {{"unresolved_assignment", 1}, {"unresolved_vpath", 1}}},
        {"vpath %%.c src\nvpath %.c a;b\nvpath %.c C:/src\nout: x.c\n",
         {{"out", "x.c", "root_excluded"}},
         {},
         {},
         {{"unresolved_selective_vpath", 1}}},
    });
}

TEST(StaticPrerequisites, FilesOnDiskAndInSearchPaths) {
    expect_classification({
        {"out: in.c\n", {{"out", "in.c", "file_or_io_uncertainty"}}, {}, {{"in.c", ""}}},
        {"VPATH = src\nout: x.c\n", {{"out", "x.c", "file_or_io_uncertainty"}}, {}, {{"src/x.c", ""}}},
        {"vpath %.c src\nout: x.c\n", {{"out", "x.c", "file_or_io_uncertainty"}}, {}, {{"src/x.c", ""}}},
        {"vpath %.c src\nvpath %.h\nout: x.c\n", {{"out", "x.c", "file_or_io_uncertainty"}}, {}, {{"src/x.c", ""}}},
        {"vpath %.c src\nvpath %.c\nout: x.c\n", {{"out", "x.c", "missing"}}, {{"x.c", "out", 3}}, {{"src/x.c", ""}}},
        {"vpath %.c src\nvpath\nout: x.c\n", {{"out", "x.c", "missing"}}, {{"x.c", "out", 3}}, {{"src/x.c", ""}}},
        // Selective directories are listed for built-in inputs whatever their pattern.
        {"vpath %.h src\nout: x.c\n", {{"out", "x.c", "possible_builtin_input"}}, {}, {{"src/x.c", ""}}},
        {"vpath %.h src\nout: x.c\n", {{"out", "x.c", "missing"}}, {{"x.c", "out", 2}}, {{"lib/x.c", ""}}},
        {"VPATH =\nout: x.c\n", {{"out", "x.c", "missing"}}, {{"x.c", "out", 2}}},
    });
}

// A foo.y file or an RCS directory is enough to call foo.c a possible built-in input. A pattern
// rule whose prerequisite exists makes foo.o a possible pattern producer; without src/foo.c it is
// missing.
TEST(StaticPrerequisites, BuiltinInputsAndPatternProducers) {
    expect_classification({
        {"out: foo.c\n", {{"out", "foo.c", "possible_builtin_input"}}, {}, {{"foo.y", ""}}},
        {"out: foo.c\n", {{"out", "foo.c", "possible_builtin_input"}}, {}, {{"RCS/x", ""}}},
        {"out: foo.o\n%.o: src/%.c\n\tcc\n",
         {{"%.o", "src/%.c", "pattern_declaration"}, {"out", "foo.o", "possible_pattern_producer"}},
         {},
         {{"src/foo.c", ""}}},
        {"out: foo.o\n%.o: src/%.c\n\tcc\n",
         {{"%.o", "src/%.c", "pattern_declaration"}, {"out", "foo.o", "missing"}},
         {{"foo.o", "out"}}},
        // A static pattern rule's own target is no built-in input of its prerequisite.
        {"foo.o: %.o: %.c\n\tcc\n", {{"foo.o", "foo.c", "missing"}}, {{"foo.c", "foo.o"}}, {{"foo.o", ""}}},
        {"foo.o: %.o: %.c\n\tcc\n", {{"foo.o", "foo.c", "possible_builtin_input"}}, {}, {{"foo.h", ""}}},
    });
}

// A missing prerequisite is reported once per statement: a second target or a repeated word (with
// "./c" equal to "c") gives duplicate_finding, while the same pair on another line is a new
// finding. Order-only prerequisites after '|' are checked too, and the column is where the target
// starts, as in "  out: c" giving 3.
TEST(StaticPrerequisites, MissingPrerequisitesAreReportedOncePerStatement) {
    expect_classification({
        {"\nout: foo.c\n", {{"out", "foo.c", "missing"}}, {{"foo.c", "out", 2}}},
        {"a b: c\n", {{"a", "c", "missing"}, {"b", "c", "duplicate_finding"}}, {{"c", "a"}}},
        {"out: c c\n", {{"out", "c", "missing"}, {"out", "c", "duplicate_finding"}}, {{"c", "out"}}},
        {"out: ./c c\n", {{"out", "c", "missing"}, {"out", "c", "duplicate_finding"}}, {{"c", "out"}}},
        {"out: c\nout: c\n", {{"out", "c", "missing"}, {"out", "c", "missing"}}, {{"c", "out"}, {"c", "out", 2}}},
        {"out: | dir\n", {{"out", "dir", "missing"}}, {{"dir", "out"}}},
        {"  out: c\n", {{"out", "c", "missing"}}, {{"c", "out", 1, 3}}},
    });
}

// An edge on a line the evaluation did not find True is never called missing.
TEST(StaticPrerequisites, EdgesOnInactiveLines) {
    ScratchProject scratch;
    project::Project project = scratch.build("out: c\n");
    // Sets the line's activity directly, so the outcome depends on line activity alone and not on
    // any conditional in the text.
    project.scope.line_activity.assign(project::FileLine{0, 1}, project::TriState::False);
    PrerequisiteCoverage coverage;
    EXPECT_TRUE(analyze_static_prerequisites(project, &coverage).empty());
    // The edge stays in coverage, classified as inactive_or_unknown_edge, with no finding.
    EXPECT_EQ(edges_of(coverage), (std::vector<Edge>{{"out", "c", "inactive_or_unknown_edge"}}));
}

TEST(StaticPrerequisites, CoverageRecordsSourcesLinesAndExclusions) {
    ScratchProject scratch;
    const project::Project project =
        scratch.build("include a.mk\nout: | c\n", {{"a.mk", "X := $(UNDEF)\nlib.a: $(X)\nc:\n\ttouch $@\n"}});
    const PrerequisiteCoverage coverage = run_coverage_analysis(project);
    const std::string included = scratch.dir / "a.mk";
    EXPECT_EQ(coverage.edges,
              (std::vector<CoverageEdge>{{"out", "c", scratch.dir / "Makefile", "declared_target", 2, true}}));
    EXPECT_EQ(coverage.local_exclusions,
              (std::vector<LocalExclusion>{{included, "unresolved_prerequisites", 2}}));
    EXPECT_TRUE(coverage.root_blockers.empty());
}

// Long chains of variables, includes and pattern rules are walked without recursion.
TEST(StaticPrerequisites, DeepProjectsOnASmallStack) {
    constexpr std::size_t kDepth = 3000;
    std::string entry = "include i1.mk\n";
    ProjectFiles files;
    for (std::size_t i = 1; i < 200; ++i) files.emplace_back(fmt::format("i{}.mk", i), fmt::format("include i{}.mk\n", i + 1));
    files.emplace_back("i200.mk", "");
    entry += fmt::format("V{} = x\n", kDepth);
    // V2999 down to V0 each read the next, so V0 resolves only through all 3000 levels; with 200
    // nested includes and 3000 chained pattern rules, recursion on these would run out of the
    // small stack below.
    for (std::size_t i = kDepth; i-- > 0;) entry += fmt::format("V{} := $(V{})\n", i, i + 1);
    entry += fmt::format("out: $(V0) first.o{}\n", kDepth);
    for (std::size_t i = 0; i < kDepth; ++i) entry += fmt::format("%.o{}: %.o{}\n\tcp $< $@\n", i + 1, i);
    ScratchProject scratch;
    const project::Project project = scratch.build(entry, files);
    PrerequisiteCoverage coverage;
    // 256 KiB is far less than a recursive walk of this depth would need.
    project::testing::run_on_small_stack(256 * 1024, [&] { analyze_static_prerequisites(project, &coverage); });
    EXPECT_TRUE(coverage.root_blockers.empty());
    // Each chained pattern rule is one pattern_declaration edge; the two prerequisites of out both
    // come out as possible_pattern_producer.
    EXPECT_EQ(coverage.outcomes, (std::map<std::string, std::uint64_t, std::less<>>{
                                     {"pattern_declaration", kDepth}, {"possible_pattern_producer", 2}}));
}

// Hundreds of pattern rules whose prerequisites are looked for in every search directory: each
// path is asked about once per analysis, each directory listed once.
TEST(StaticPrerequisites, FileSystemQuestionsOncePerPath) {
    // 20 search directories, 300 pattern rules each giving two pattern_declaration edges (600 in
    // all), and 100 prerequisites of out drawn from 5 stems and 300 suffixes, so the same paths
    // are looked for many times over.
    std::string entry = "VPATH =";
    for (int d = 0; d < 20; ++d) entry += fmt::format(" d{}", d);
    entry += "\n";
    for (int i = 0; i < 300; ++i) entry += fmt::format("lib%.a{0}: %.o{0} %.h\n\tar rc $@ $^\n", i);
    entry += "out:";
    for (int i = 0; i < 100; ++i) entry += fmt::format(" libx{}.a{}", i % 5, i % 300);
    entry += "\n\ttouch $@\n";
    ScratchProject scratch;
    // Directory d gets x{d%5}.o{d}, so a few stems can be found in the search path.
    for (int d = 0; d < 20; ++d) scratch.dir.write(fmt::format("d{}/x{}.o{}", d, d % 5, d), "");
    const project::Project project = scratch.build(entry);
    testing::CountingFileSystem file_system;
    PrerequisiteCoverage coverage;
    analyze_static_prerequisites(project, &coverage, file_system);
    EXPECT_EQ(coverage.outcomes.at("pattern_declaration"), 600u);
    EXPECT_GT(file_system.probes.size(), 2000u);
    // CountingFileSystem records each probe and listing by path; a count above 1 means the
    // analysis asked the file system again instead of remembering the answer.
    for (const auto& [path, count] : file_system.probes) ASSERT_EQ(count, 1) << path;
    for (const auto& [path, count] : file_system.listings) ASSERT_EQ(count, 1) << path;
    EXPECT_LE(file_system.listings.size(), 21u);
}

// split_vpath splits on ':', blanks and tabs, drops empty pieces, puts relative pieces under
// project.root and keeps absolute ones; a string of only separators gives nothing.
TEST(StaticPrerequisites, SplitVpath) {
    ScratchProject scratch;
    const project::Project project = scratch.build("out:\n");
    const std::string root = project.root;
    EXPECT_EQ(split_vpath("src:lib  /abs\tx::", project),
              (std::vector<std::string>{root + "/src", root + "/lib", "/abs", root + "/x"}));
    EXPECT_TRUE(split_vpath(" : ", project).empty());
}

}  // namespace
}  // namespace oxle::rules::prerequisites
