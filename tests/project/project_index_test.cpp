/*
 * Tests of the project index, built from a project that was itself built from Makefile text
 * written into a scratch directory. Each test reads the index through project_index, or through
 * build_project_index called directly, and checks its references, definitions, targets, include
 * words, conditional spans and line activity. Files are numbered in the order they are loaded,
 * with the entry as 0, and lines are numbered from 1. The last tests check that each part read
 * alone matches the whole index, and that threads reading at once all get the same index object.
 */
#include "project/project_index.h"

#include <thread>

#include <gtest/gtest.h>

#include "project/project.h"
#include "support/scratch_dir.h"

namespace oxle::project {
namespace {

using oxle::testing::ScratchDir;

// Copies the activities into an ordered std::map, so that EXPECT_EQ compares contents and prints
// them in key order.
std::map<FileLine, TriState> as_map(const LineActivity& activities) { return {activities.begin(), activities.end()}; }

class ProjectIndexTest : public ::testing::Test {
protected:
    // Every test lints an entry named Makefile in the scratch directory with the fixture's
    // options. A failed EXPECT_TRUE marks the test as failed but does not stop it.
    Project build(std::string text) {
        auto project = build_project_from_source(dir / "Makefile", std::move(text), options);
        EXPECT_TRUE(project);
        return std::move(*project);
    }

    ScratchDir dir;
    ProjectOptions options;
};

// A (file, line) pair with a defaulted equality, so that vectors of places compare by value.
struct Place {
    std::size_t file;
    std::size_t line;
    bool operator==(const Place&) const = default;
};

// Reduces any record that has file and line members to a Place and keeps the records' order, so
// that a test checks only position and order.
template <class Record>
std::vector<Place> places(const std::vector<Record>& records) {
    std::vector<Place> result;
    for (const Record& record : records) result.push_back({record.file, record.line});
    return result;
}

// The two lines of b.mk take reading positions 3 and 4, between the include at (0,3)→2 and
// (0,4)→5. References follow that order: A1 at (0,1), then B1 at (1,1), then A4 at (0,4).
TEST_F(ProjectIndexTest, ReadingOrderNumbersIncludedLinesAtTheirInclude) {
    dir.write("b.mk", "B = $(B1)\nB2 = 2\n");
    Project project = build("A = $(A1)\nX = 1\ninclude b.mk\nY = $(A4)\n");
    EXPECT_EQ(reading_order(project), (std::map<FileLine, std::size_t>{
                                          {{0, 1}, 0}, {{0, 2}, 1}, {{0, 3}, 2}, {{1, 1}, 3}, {{1, 2}, 4}, {{0, 4}, 5}}));
    const ProjectIndex& index = project_index(project);
    std::vector<std::string> names;
    for (const ProjectReference& reference : index.references) names.push_back(reference.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A1", "B1", "A4"}));
}

TEST_F(ProjectIndexTest, DefinitionsFollowReadingOrderAcrossFiles) {
    dir.write("b.mk", "X = b\n");
    Project project = build("X = a\n\ninclude b.mk\nifeq (a,b)\nX = c\nendif\nt: X = d\n");
    const ProjectVariable& x = project_index(project).variables.at("X");
    EXPECT_EQ(places(x.definitions), (std::vector<Place>{{0, 1}, {1, 1}, {0, 5}, {0, 7}}));
    EXPECT_EQ(x.definitions[3].targets, (std::vector<std::string>{"t"}));
    EXPECT_EQ(x.name, "X");
}

// Reading order has five entries: (0,1)→0, the three lines of a.mk→1..3, then (0,2)→4. The second
// include adds no new positions. It does add a second, identical declaration of t and a second
// copy of its prerequisites.
TEST_F(ProjectIndexTest, AFileIncludedTwiceIsNumberedOnceAndDeclaresTwice) {
    dir.write("a.mk", "\nt: p | q\n\techo\n");
    Project project = build("include a.mk\ninclude a.mk\n");
    auto order = reading_order(project);
    EXPECT_EQ(order.size(), 5u);
    EXPECT_EQ(order.at(FileLine{0, 2}), 4u);
    const ProjectTarget& t = project_index(project).targets.at("t");
    ASSERT_EQ(t.declarations.size(), 2u);
    EXPECT_EQ(t.declarations[0], t.declarations[1]);
    EXPECT_EQ(t.declarations[0], (ProjectDeclaration{std::nullopt, 1, 2, 1, 3, false, false, true}));
    // q follows the '|', and it is the only prerequisite whose last field is true.
    EXPECT_EQ(t.prerequisites, (std::vector<ProjectPrerequisite>{
                                   {"p", 1, 2, 1, false}, {"q", 1, 2, 1, true}, {"p", 1, 2, 1, false}, {"q", 1, 2, 1, true}}));
}

// Only the first case has OBJS known on a True line. The ifdef U line is Unknown, the ifeq (a,b)
// branch is False, and the last case leaves OBJS undefined. In all three of those cases the test
// expects no target "all".
TEST_F(ProjectIndexTest, TargetsComeFromTrueRuleLinesOnly) {
    struct Case {
        std::string text;
        bool has_all;
    };
    const std::vector<Case> cases = {
        {"OBJS = a.o b.o\nall: $(OBJS)\n", true},
        {"OBJS = a.o b.o\nifdef U\nall: $(OBJS)\nendif\n", false},
        {"OBJS = a.o b.o\nifeq (a,b)\nall: $(OBJS)\nendif\n", false},
        {"all: $(OBJS)\n", false},
    };
    for (const Case& c : cases) {
        const Project project = build(c.text);
        const ProjectIndex& index = project_index(project);
        ASSERT_EQ(index.targets.contains("all"), c.has_all) << c.text;
        if (!c.has_all) continue;
        EXPECT_EQ(index.targets.at("all").prerequisites,
                  (std::vector<ProjectPrerequisite>{{"a.o", 0, 2, 1, false}, {"b.o", 0, 2, 1, false}}));
    }
}

// clean is phony only through the .PHONY line, so it has no declarations. The .PHONY inside the
// false ifeq adds no x, and .PHONY itself never becomes a target. .d, declared with the recipe ";
// :", is flagged special but is not phony.
TEST_F(ProjectIndexTest, PhonyNamesOnTrueLines) {
    Project project = build(".PHONY: clean\nifeq (a,b)\n.PHONY: x\nendif\n.d: ; :\n");
    const ProjectIndex& index = project_index(project);
    ASSERT_TRUE(index.targets.contains("clean"));
    EXPECT_TRUE(index.targets.at("clean").phony);
    EXPECT_TRUE(index.targets.at("clean").declarations.empty());
    EXPECT_FALSE(index.targets.contains("x"));
    EXPECT_FALSE(index.targets.contains(".PHONY"));
    EXPECT_TRUE(index.targets.at(".d").special);
    EXPECT_FALSE(index.targets.at(".d").phony);
}

TEST_F(ProjectIndexTest, SpansIssuesAndActivity) {
    dir.write("bad.mk", "else\n");
    dir.write("plain.mk", "X = 1\n");
    Project project = build("ifeq (a,b)\nA = 1\nendif\ninclude plain.mk\n");
    const ProjectIndex& clean = project_index(project);
    EXPECT_FALSE(clean.has_structural_issues);
    EXPECT_EQ(clean.conditional_spans,
              (std::map<std::size_t, std::vector<std::pair<std::size_t, std::size_t>>>{{0, {{1, 3}}}, {1, {}}}));
    EXPECT_EQ(as_map(clean.line_activity), (std::map<FileLine, TriState>{{{0, 1}, TriState::False},
                                                                 {{0, 2}, TriState::False},
                                                                 {{0, 3}, TriState::True},
                                                                 {{0, 4}, TriState::True},
                                                                 {{1, 1}, TriState::True}}));
    EXPECT_TRUE(project_index(build("include plain.mk bad.mk\n")).has_structural_issues);
}

// A hand-assembled project whose file was never walked: the index built from it still lists each
// line, with Unknown activity.
TEST_F(ProjectIndexTest, ALineNeverWalkedIsUnknown) {
    Project project;
    std::string text = "X = 1\n";
    project.files.push_back(ProjectFile{"/m", syntax::parse_makefile(text), 0});
    EXPECT_EQ(as_map(build_project_index(project).line_activity),
              (std::map<FileLine, TriState>{{{0, 1}, TriState::Unknown}}));
}

TEST_F(ProjectIndexTest, ContinuationLinesSortAfterPositionedRecords) {
    dir.write("b.mk", "B = $(IN_B)\n");
    Project project = build("X = $(FIRST) \\\n  $(CONT)\ninclude b.mk\n");
    std::vector<std::string> names;
    for (const ProjectReference& reference : project_index(project).references) names.push_back(reference.name);
    EXPECT_EQ(names, (std::vector<std::string>{"FIRST", "IN_B", "CONT"}));
}

// include_refs collects the include words of every loaded file, including b.mk's -include. The
// words are kept as written, unexpanded.
TEST_F(ProjectIndexTest, IncludeWordsOfEveryFile) {
    dir.write("b.mk", "-include $(D)/c.mk\n");
    Project project = build("include b.mk\n");
    EXPECT_EQ(project_index(project).include_refs,
              (std::vector<ProjectIncludeReference>{{"b.mk", 0, 1, 1, false, false}, {"$(D)/c.mk", 1, 1, 1, true, true}}));
}

// Readers that take one part alone must see what the whole index would give them.
TEST_F(ProjectIndexTest, PartsReadAloneEqualTheWholeIndex) {
    // b.mk mixes a double-colon rule, a conditional prerequisite and a .PHONY line. The texts add
    // a target-specific assignment, an else branch, a structural issue from bad.mk, a $(shell)
    // condition and a pattern rule.
    dir.write("b.mk", "X = b\nt:: b1\n\t@echo\nifdef Q\nt: q\nendif\n.PHONY: t\n");
    dir.write("bad.mk", "else\n");
    const std::vector<std::string> texts{
        "X = a\ninclude b.mk\nt:: a1 | o\nu: X = 2\nifeq (a,a)\nY := $(X)\nelse\nt: y\nendif\n",
        "include b.mk bad.mk\nt: a\n",
        "ifeq ($(shell uname),x)\ninclude b.mk\nendif\n%.o: %.c\n\tcc $<\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Project project = build(text);
        // A freshly built index is compared with each part reader, and with the one project_index
        // returns.
        const ProjectIndex whole = build_project_index(project);
        EXPECT_EQ(project_targets(project), whole.targets);
        EXPECT_EQ(project_variables(project), whole.variables);
        EXPECT_EQ(project_line_activity(project), whole.line_activity);
        EXPECT_EQ(project_has_structural_issues(project), whole.has_structural_issues);
        EXPECT_EQ(project_index(project), whole);
    }
}

// Four threads ask for the index at once. All of them, and a later call, must get the same
// address, so the index is built only once per project.
TEST_F(ProjectIndexTest, BuiltOnceForAllReaders) {
    Project project = build("X = 1\n");
    std::vector<const ProjectIndex*> seen(4, nullptr);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < seen.size(); ++i) readers.emplace_back([&, i] { seen[i] = &project_index(project); });
    for (std::thread& reader : readers) reader.join();
    for (const ProjectIndex* index : seen) EXPECT_EQ(index, &project_index(project));
}

}  // namespace
}  // namespace oxle::project
