/*
 * Tests of build_project_from_source, which walks the entry Makefile and follows its include lines
 * into further files. As it goes it evaluates assignments, conditionals, rules, vpath and undefine
 * into project.scope. Each test writes files into a ScratchDir, builds with the fixture's options,
 * then checks the files, the include records and their statuses, the include cycles, line
 * activity, variable values and the default goal. Several tests lower a bound in ProjectOptions
 * and check that only the affected part stops while the walk goes on to the end. The last tests
 * cover resolve_project_options and walk_file_alone.
 */
#include "project/project.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/paths.h"
#include "project/small_stack_thread.h"
#include "support/scratch_dir.h"

namespace oxle::project {

// Gives gtest a readable form of include statuses in failure messages: the variant index, plus the
// loaded file when there is one. It lives in oxle::project, so argument-dependent lookup finds it.
void PrintTo(const IncludeStatus& status, std::ostream* out) {
    *out << "status " << status.state.index();
    if (auto file = status.loaded_file()) *out << " file " << *file;
}

// Prints a cycle's line, then the numbers of the files along it.
void PrintTo(const IncludeCycle& cycle, std::ostream* out) {
    *out << "cycle line " << cycle.line << " files";
    for (std::size_t file : cycle.files) *out << " " << file;
}

namespace {

using oxle::testing::ScratchDir;
// One-letter names keep the expected activity vectors short.
constexpr TriState F = TriState::False;
constexpr TriState U = TriState::Unknown;
constexpr TriState T = TriState::True;

class ProjectTest : public ::testing::Test {
protected:
    Project build(std::string text) {
        auto project = build_project_from_source(dir / "Makefile", std::move(text), options);
        // On failure, the error text is streamed into the test message.
        EXPECT_TRUE(project) << (project ? "" : project.error().to_string());
        return std::move(*project);
    }

    // Yields one activity per logical line of the file, keyed by its start line. A line that has
    // no entry is reported as a failure and counted as Unknown.
    static std::vector<TriState> activities(const Project& project, std::size_t file) {
        std::vector<TriState> result;
        for (const auto& line : project.files.at(file).parsed.lines) {
            const TriState* activity = project.scope.line_activity.find(FileLine{file, line.start_line()});
            EXPECT_NE(activity, nullptr) << line.start_line();
            result.push_back(activity != nullptr ? *activity : TriState::Unknown);
        }
        return result;
    }

    // Returns nullopt both for an undefined variable and for one whose value has no known text.
    static std::optional<std::string> value_of(const Project& project, const std::string& name) {
        const Variable* found = project.scope.variables.find(name);
        if (found == nullptr || found->value.text() == nullptr) return std::nullopt;
        return *found->value.text();
    }

    // Defined beside the growing chains it reads.
    static std::size_t known_part_of_chain(const Project& project, std::size_t lines);

    static std::vector<IncludeStatus> statuses(const Project& project) {
        std::vector<IncludeStatus> result;
        for (const IncludeRecord& record : project.includes) result.push_back(record.status);
        return result;
    }

    ScratchDir dir;
    ProjectOptions options;
};

// Shorthand for the status of an include that loaded the given file.
IncludeStatus loaded(std::size_t file) { return {IncludeStatus::Loaded{file}}; }

// Traces of the cases. ifdef U makes both branches Unknown and leaves X without a value. A stray
// else and endif with no opening if leave every line True. With V predefined as x, ifeq ($(V),x)
// is true. After a false ifeq, "else ifdef U" makes the rest Unknown.
TEST_F(ProjectTest, ConditionalsGiveLineActivity) {
    struct Case {
        std::string text;
        std::vector<TriState> activity;
        std::optional<std::string> x;
    };
    const std::vector<Case> cases = {
        {"ifeq (a,b)\nX = 1\nelse\nX = 2\nendif\n", {F, F, T, T, T}, "2"},
        {"ifdef U\nX = 1\nelse\nX = 2\nendif\n", {U, U, U, U, T}, std::nullopt},
        {"ifeq (a,a)\nX = 1\nelse ifeq (b,b)\nX = 2\nelse\nX = 3\nendif\n", {T, T, F, F, F, F, T}, "1"},
        {"ifeq (a,b)\nifeq (a,a)\nX = 1\nelse\nX = 2\nendif\nendif\n", {F, F, F, F, F, F, T}, std::nullopt},
        {"else\nendif\nX = 1\n", {T, T, T}, "1"},
        {"ifeq ($(V),x)\nX = 1\nendif\n", {T, T, T}, "1"},
        {"ifeq (a,b)\nelse ifdef U\nX = 1\nendif\n", {F, U, U, T}, std::nullopt},
        {"# note\n\nifeq (a,b)\n\n# c\nendif\n", {T, T, F, F, F, T}, std::nullopt},
    };
    options.predefined_variables = {{"V", "x"}};
    for (const Case& c : cases) {
        Project project = build(c.text);
        EXPECT_EQ(activities(project, 0), c.activity) << c.text;
        EXPECT_EQ(value_of(project, "X"), c.x) << c.text;
    }
}

// An ifeq left open in a.mk makes its own lines False, but ends with that file, so the includer's
// X = 1 is True and applied.
TEST_F(ProjectTest, ABlockLeftOpenInAnIncludedFileEndsWithIt) {
    dir.write("a.mk", "ifeq (a,b)\nA = 1\n");
    Project project = build("include a.mk\nX = 1\n");
    EXPECT_EQ(activities(project, 0), (std::vector<TriState>{T, T}));
    EXPECT_EQ(activities(project, 1), (std::vector<TriState>{F, F}));
    EXPECT_EQ(value_of(project, "X"), "1");
}

// The second include expands $(DIR), which was set by the first included file. Then W := $(Y)$(Z)
// gives Y → $(X) → 1 and Z → 3, so "13".
TEST_F(ProjectTest, IncludedFilesShareTheEvaluation) {
    dir.write("sub/defs.mk", "DIR := sub\nY = $(X)\n");
    dir.write("sub/more.mk", "Z = 3\n");
    Project project = build("X = 1\ninclude sub/defs.mk\ninclude $(DIR)/more.mk\nW := $(Y)$(Z)\n");
    ASSERT_EQ(project.files.size(), 3u);
    EXPECT_EQ(project.files[1].path, dir / "sub/defs.mk");
    EXPECT_EQ(project.files[1].index, 1u);
    EXPECT_EQ(project.root, dir.path());
    EXPECT_EQ(statuses(project), (std::vector<IncludeStatus>{loaded(1), loaded(2)}));
    EXPECT_EQ(project.includes[1].expanded, "sub/more.mk");
    EXPECT_EQ(value_of(project, "W"), "13");
}

// The entry is reached through the symlink "link", and its path becomes the real path whether or
// not entry_canonical_path is supplied. Its "include Makefile" names the entry itself, giving one
// cycle.
TEST_F(ProjectTest, AKnownCanonicalEntryPathIsTakenAsGiven) {
    dir.write("real/Makefile", "include Makefile\n");
    ASSERT_EQ(::symlink("real", (dir / "link").c_str()), 0);
    const std::string canonical = *real_path(dir / "real/Makefile");
    options.working_dir = dir / "link";
    for (const std::optional<std::string>& known : {std::optional<std::string>(), std::optional(canonical)}) {
        options.entry_canonical_path = known;
        auto project = build_project_from_source(dir / "link/Makefile", "include Makefile\n", options);
        ASSERT_TRUE(project);
        EXPECT_EQ(project->files.at(0).path, canonical);
        EXPECT_EQ(project->include_cycles.size(), 1u);  // the include names the entry itself
    }
    // A given canonical path is used as is, even one that does not exist.
    options.entry_canonical_path = "/nowhere/Makefile";
    auto taken = build_project_from_source(dir / "link/Makefile", "X = 1\n", options);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->files.at(0).path, "/nowhere/Makefile");
}

TEST_F(ProjectTest, AFileIncludingItselfIsWalkedOnce) {
    std::string text = "X += a\n\ninclude Makefile\n";
    dir.write("Makefile", text);
    Project project = build(text);
    EXPECT_EQ(statuses(project), (std::vector<IncludeStatus>{loaded(0)}));
    EXPECT_EQ(project.include_cycles, (std::vector<IncludeCycle>{{{0, 0}, 3}}));
    EXPECT_EQ(value_of(project, "X"), "a");
    EXPECT_EQ(project.files.size(), 1u);
}

TEST_F(ProjectTest, CyclesAreRecordedOnce) {
    dir.write("a.mk", "include b.mk\n");
    dir.write("b.mk", "\n\n\n\n\n\ninclude a.mk\n");
    Project project = build("include a.mk\ninclude a.mk\n");
    EXPECT_EQ(project.include_cycles, (std::vector<IncludeCycle>{{{1, 2, 1}, 7}}));
    EXPECT_EQ(statuses(project), (std::vector<IncludeStatus>{loaded(1), loaded(2), loaded(1), loaded(1), loaded(2),
                                                             loaded(1)}));
}

// The two words name the same file, and both are walked. After the second walk, where SEEN is set,
// every line of a.mk is True.
TEST_F(ProjectTest, AFileIncludedTwiceIsWalkedTwice) {
    dir.write("a.mk", "ifdef SEEN\nN += x\nendif\nSEEN = 1\n");
    Project project = build("N =\ninclude a.mk a.mk\n");
    EXPECT_EQ(statuses(project), (std::vector<IncludeStatus>{loaded(1), loaded(1)}));
    EXPECT_EQ(activities(project, 1), (std::vector<TriState>{T, T, T, T}));
    EXPECT_EQ(project.files.size(), 2u);
}

TEST_F(ProjectTest, RecordsFollowTheWalkDepthFirst) {
    dir.write("a.mk", "include c.mk\n");
    dir.write("c.mk", "");
    Project project = build("include a.mk b.mk\n");
    ASSERT_EQ(project.includes.size(), 3u);
    EXPECT_EQ(project.includes[0].expanded, "a.mk");
    EXPECT_EQ(project.includes[1].expanded, "c.mk");
    EXPECT_EQ(project.includes[1].file, 1u);
    EXPECT_EQ(project.includes[2].status,
              (IncludeStatus{IncludeStatus::NotFound{{dir / "b.mk"}}}));
    EXPECT_EQ(project.includes[2].line, 1u);
    EXPECT_FALSE(project.includes[2].after_uncertain_include);
}

// Both words are expanded while NEXT is still b.mk. a.mk's reassignment comes too late to change
// the second word.
TEST_F(ProjectTest, OperandsAreExpandedBeforeAnyWordIsLoaded) {
    dir.write("a.mk", "NEXT = c.mk\n");
    dir.write("b.mk", "");
    dir.write("c.mk", "");
    Project project = build("NEXT = b.mk\ninclude a.mk $(NEXT)\n");
    ASSERT_EQ(project.includes.size(), 2u);
    EXPECT_EQ(project.includes[1].expanded, "b.mk");
}

// An undefined $(FOO) is Unresolved and carries an UndefinedVariable activity and a lenient
// record, yet it does not make later includes uncertain. A $(wildcard) operand, or an include on
// an Unknown line, does make them uncertain.
TEST_F(ProjectTest, UnresolvedIncludesAndTheUncertaintyFlag) {
    dir.write("a.mk", "");
    Project undefined = build("include $(FOO)\ninclude a.mk\n");
    ASSERT_EQ(undefined.includes.size(), 2u);
    const IncludeRecord& record = undefined.includes[0];
    EXPECT_EQ(record.status, IncludeStatus{IncludeStatus::Unresolved{}});
    EXPECT_EQ(record.activities, (ActivitySet{{ActivityKind::UndefinedVariable, "FOO"}}));
    EXPECT_EQ(record.lenient, (LenientInclude{{{"FOO", 0}}, {}, {}}));
    EXPECT_FALSE(record.expanded);
    EXPECT_FALSE(undefined.includes[1].after_uncertain_include);

    Project wildcard = build("-include $(wildcard *.d)\ninclude a.mk\n");
    ASSERT_EQ(wildcard.includes.size(), 2u);
    EXPECT_EQ(wildcard.includes[0].status, IncludeStatus{IncludeStatus::Unresolved{}});
    EXPECT_FALSE(wildcard.includes[0].lenient);
    EXPECT_TRUE(wildcard.includes[0].optional);
    EXPECT_FALSE(wildcard.includes[0].after_uncertain_include);
    EXPECT_TRUE(wildcard.includes[1].after_uncertain_include);

    Project unknown_line = build("X = a.mk\nifdef U\ninclude $(X)\nendif\ninclude a.mk\n");
    ASSERT_EQ(unknown_line.includes.size(), 2u);
    EXPECT_EQ(unknown_line.includes[0].status, IncludeStatus{IncludeStatus::Unresolved{}});
    EXPECT_FALSE(unknown_line.includes[0].expanded);
    EXPECT_FALSE(unknown_line.includes[0].lenient);
    EXPECT_TRUE(unknown_line.includes[1].after_uncertain_include);

    // On an Unknown line a word that names no file cannot have loaded one.
    Project missing = build("ifdef U\ninclude gone.mk\nendif\ninclude a.mk\n");
    EXPECT_FALSE(missing.includes[1].after_uncertain_include);
}

TEST_F(ProjectTest, SkippedAndEmptyOperands) {
    // Both words on a False line are recorded as Skipped, without expanding them, so the trace
    // stays empty.
    Project skipped = build("ifeq (a,b)\ninclude $(shell x) b.mk\nendif\n");
    EXPECT_EQ(statuses(skipped), (std::vector<IncludeStatus>{{IncludeStatus::Skipped{}}, {IncludeStatus::Skipped{}}}));
    EXPECT_TRUE(skipped.includes[0].trace.empty());

    // $(E) expands to nothing and adds no record. *.none matches no file and is kept as the word
    // itself, Unresolved.
    Project empty = build("E =\ninclude $(E)\n-include *.none\n");
    ASSERT_EQ(empty.includes.size(), 1u);  // the unmatched pattern stays a word
    EXPECT_EQ(empty.includes[0].status, IncludeStatus{IncludeStatus::Unresolved{}});
    EXPECT_EQ(empty.includes[0].expanded, "*.none");
}

// The glob's matches are loaded in sorted order, a before b, whatever order they were written in.
// Each record keeps the pattern as its text.
TEST_F(ProjectTest, WildcardOperandsLoadEachMatch) {
    dir.write("parts/b.mk", "B = 1\n");
    dir.write("parts/a.mk", "A = 1\n");
    Project project = build("include parts/*.mk\n");
    ASSERT_EQ(project.includes.size(), 2u);
    EXPECT_EQ(project.includes[0].expanded, "parts/a.mk");
    EXPECT_EQ(project.includes[1].expanded, "parts/b.mk");
    EXPECT_EQ(project.includes[0].text, "parts/*.mk");
    EXPECT_EQ(value_of(project, "A"), "1");
    EXPECT_EQ(value_of(project, "B"), "1");
}

// Overlay text replaces the contents of disk.mk, and it supplies new.mk, which is not on disk at
// all. file 2's source is the overlay text.
TEST_F(ProjectTest, OverlaysTakeThePlaceOfFiles) {
    dir.write("disk.mk", "D = disk\n");
    options.overlays = {{dir / "disk.mk", "D = open\n"}, {dir / "new.mk", "N = new\n"}};
    Project project = build("include disk.mk new.mk\n");
    EXPECT_EQ(statuses(project), (std::vector<IncludeStatus>{loaded(1), loaded(2)}));
    EXPECT_EQ(value_of(project, "D"), "open");
    EXPECT_EQ(value_of(project, "N"), "new");
    EXPECT_EQ(project.files[2].source, "N = new\n");
}

// An optional include of a FIFO is recorded as NotFound with its path, and the line after it is
// still applied.
TEST_F(ProjectTest, AFifoOperandIsNotFoundAndTheWalkGoesOn) {
    std::string fifo = dir / "pipe.mk";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Project project = build("-include pipe.mk\nX = 1\n");
    EXPECT_EQ(statuses(project), (std::vector<IncludeStatus>{{IncludeStatus::NotFound{{fifo}}}}));
    EXPECT_EQ(value_of(project, "X"), "1");
}

// The default goal is the first target that does not start with a dot. .PHONY, .SUFFIXES and the
// pattern rule are passed over, and so is .x in "$(T) two". An undefined $(T), or a rule on an
// Unknown line, before the first known target makes the goal Unknown. With no rule at all it is
// Unset.
TEST_F(ProjectTest, DefaultGoal) {
    struct Case {
        std::string text;
        DefaultGoal goal;
    };
    const std::vector<Case> cases = {
        {".PHONY: all\nall: build\n", {DefaultGoal::Known{"all"}}},
        {"%.o: %.c\n.SUFFIXES:\nbuild: x\n", {DefaultGoal::Known{"build"}}},
        {"$(T): x\nall: y\n", {DefaultGoal::Unknown{}}},
        {"ifdef U\na: b\nendif\nc: d\n", {DefaultGoal::Unknown{}}},
        {"ifeq (a,b)\na: b\nendif\nc: d\n", {DefaultGoal::Known{"c"}}},
        {"T = .x one\n$(T) two: y\n", {DefaultGoal::Known{"one"}}},
        {"X = 1\n", {DefaultGoal::Unset{}}},
    };
    for (const Case& c : cases) EXPECT_EQ(build(c.text).scope.default_goal, c.goal) << c.text;
}

TEST_F(ProjectTest, RuleWordsAndPhonyTargets) {
    Project project = build("OBJS = a.o b.o\nall: $(OBJS) | dir\n.PHONY: all clean # note\n%.o: %.c\n"
                            "$(OBJS): %.o: %.c\nifdef U\nx: y\n.PHONY: u\nendif\nz: $(NOPE)\n");
    const auto& words = project.scope.rule_words;
    EXPECT_EQ(words.at(FileLine{0, 2}), (std::vector<RuleWords>{{{"all"}, {"a.o", "b.o"}, {"dir"}, std::nullopt}}));
    EXPECT_EQ(words.at(FileLine{0, 3}), (std::vector<RuleWords>{{{".PHONY"}, {"all", "clean"}, {}, std::nullopt}}));
    EXPECT_EQ(words.at(FileLine{0, 5}), (std::vector<RuleWords>{{{"a.o", "b.o"}, {"%.c"}, {}, "%.o"}}));
    EXPECT_FALSE(words.contains(FileLine{0, 7}));
    EXPECT_FALSE(words.contains(FileLine{0, 10}));
    EXPECT_EQ(project.scope.phony_targets, (std::set<std::string, std::less<>>{"all", "clean"}));
}

TEST_F(ProjectTest, VpathAndUndefineDirectives) {
    // vpath_texts holds "%.c src", "" for the bare vpath, and nullopt for the Unknown line. The
    // False line adds nothing.
    Project vpath = build("vpath %.c src\nvpath\nifdef U\nvpath x y\nendif\nifeq (a,b)\nvpath z\nendif\n");
    EXPECT_EQ(vpath.scope.vpath_texts,
              (std::vector<std::optional<std::string>>{"%.c src", "", std::nullopt}));

    // Each name starts with a predefined value. FOO is removed, and BAR, undefined on an Unknown
    // line, becomes unknown with ConditionalAssignment. The test expects A to keep 3 after both of
    // its undefine lines.
    options.predefined_variables = {{"FOO", "1"}, {"BAR", "2"}, {"A", "3"}};
    Project undefine = build("undefine FOO\nifdef U\nundefine BAR\nendif\nundefine A # note\nundefine A B\n");
    EXPECT_FALSE(undefine.scope.variables.contains("FOO"));
    EXPECT_EQ(undefine.scope.variables.at("BAR").value,
              VariableValue::unknown({ActivityKind::ConditionalAssignment, "BAR"}));
    EXPECT_EQ(value_of(undefine, "A"), "3");
}

TEST_F(ProjectTest, PredefinedVariablesAndRoot) {
    // With an empty working_dir, the root is empty while the entry path is still dir/Makefile.
    options.predefined_variables = {{"V", "x"}};
    options.working_dir = "";
    Project project = build("");
    EXPECT_EQ(project.scope.variables.at("V"),
              (Variable{DefinitionSite::predefined(), VariableValue::simple("x"), std::nullopt, Origin::CommandLine}));
    EXPECT_EQ(project.root, "");
    EXPECT_EQ(project.files[0].path, dir / "Makefile");
    EXPECT_EQ(project.entry, 0u);
}

// The define block's body, "hello", is assigned like any other value and read through $(GREETING).
TEST_F(ProjectTest, DefineBlocksAreAssignments) {
    Project project = build("define GREETING\nhello\nendef\nX := $(GREETING)\n");
    EXPECT_EQ(value_of(project, "X"), "hello");
}

// Each of 30 files includes the next one twice: 2^29 walks without a bound on visits.
TEST_F(ProjectTest, ALadderOfDoubleIncludesStopsAtTheVisitLimit) {
    // There are 29 rung files plus the entry, so 30 files. The entry's own visit counts toward
    // kMaxFileVisits but has no record, which leaves kMaxFileVisits - 1 loaded records. The first
    // LimitExceeded record must not be flagged uncertain, while the last record is.
    constexpr int kRungs = 30;
    for (int i = 1; i < kRungs; ++i) {
        dir.write(fmt::format("f{}.mk", i), i + 1 < kRungs ? fmt::format("include f{0}.mk f{0}.mk\n", i + 1) : "");
    }
    Project project = build("include f1.mk f1.mk\n");
    EXPECT_EQ(project.files.size(), static_cast<std::size_t>(kRungs));
    std::size_t loaded_records = 0, limited = 0;
    for (const IncludeRecord& record : project.includes) {
        if (record.status.loaded_file()) ++loaded_records;
        if (std::holds_alternative<IncludeStatus::LimitExceeded>(record.status.state)) {
            ++limited;
            EXPECT_FALSE(record.after_uncertain_include && limited == 1);
        }
    }
    EXPECT_EQ(loaded_records, kMaxFileVisits - 1);  // every visit but the entry's
    EXPECT_GE(limited, 1u);
    EXPECT_LE(limited, 2u * kRungs);
    EXPECT_EQ(project.includes.size(), loaded_records + limited);
    EXPECT_TRUE(project.includes.back().after_uncertain_include);
}

// A large file included many times is walked only until the walked lines reach their bound.
TEST_F(ProjectTest, WalkedLinesAreBounded) {
    // Bound of 10: the entry's 2 lines plus 4 per visit give 2 + 4 + 4 = 10 after the second
    // visit.
    options.max_walked_lines = 10;
    dir.write("big.mk", "A = 1\nB = 2\nC = 3\nD = 4\n");
    Project project = build("include big.mk big.mk big.mk big.mk\nX = 1\n");
    // 2 entry lines, then 4 per visit: after the second visit the bound is reached.
    EXPECT_EQ(statuses(project), (std::vector<IncludeStatus>{loaded(1), loaded(1), {IncludeStatus::LimitExceeded{}},
                                                             {IncludeStatus::LimitExceeded{}}}));
    EXPECT_EQ(value_of(project, "X"), "1");
}

TEST_F(ProjectTest, IncludeRecordsAreBounded) {
    // $(W) expands to five words, but only three records fit: a.mk, b.mk and c.mk. A fourth
    // record, LimitExceeded, keeps the text $(W). f.mk gets no record, and X is still set.
    options.max_include_records = 3;
    Project project = build("W = a.mk b.mk c.mk d.mk e.mk\n-include $(W)\ninclude f.mk\nX = 1\n");
    ASSERT_EQ(project.includes.size(), 4u);
    EXPECT_EQ(project.includes[2].expanded, "c.mk");
    EXPECT_EQ(project.includes[3].status, IncludeStatus{IncludeStatus::LimitExceeded{}});
    EXPECT_EQ(project.includes[3].text, "$(W)");
    EXPECT_FALSE(project.includes[3].after_uncertain_include);
    EXPECT_EQ(value_of(project, "X"), "1");
}

// 'V1 := x', then 'V2 := $(V1) x' and so on: each value one word longer than the one before.
std::string growing_chain(std::size_t lines) {
    std::string text = "V1 := x\n";
    for (std::size_t i = 2; i <= lines; ++i) text += fmt::format("V{} := $(V{}) x\n", i, i - 1);
    return text;
}

// Joins count copies of "x" with single spaces, so 3 gives "x x x". A count of 0 still gives "x".
std::string words_x(std::size_t count) {
    std::string text = "x";
    for (std::size_t i = 1; i < count; ++i) text += " x";
    return text;
}

// How many values of a growing chain the walk knew, checking that those are right and that
// every later one is unknown with DepthLimit, without a lenient value.
std::size_t ProjectTest::known_part_of_chain(const Project& project, std::size_t lines) {
    std::size_t known = 0;
    while (known < lines && value_of(project, fmt::format("V{}", known + 1))) ++known;
    if (known > 0) {
        EXPECT_EQ(value_of(project, fmt::format("V{}", known)), words_x(known));
    }
    for (std::size_t i = known + 1; i <= lines; ++i) {
        const Variable& variable = project.scope.variables.at(fmt::format("V{}", i));
        EXPECT_EQ(variable.value, VariableValue::unknown({ActivityKind::DepthLimit, ""})) << i;
        EXPECT_FALSE(variable.lenient_value) << i;
    }
    return known;
}

// The expansions of every file of a build share one budget: once an included file has spent
// it, what the includer expands afterwards is unknown, with DepthLimit as the reason.
TEST_F(ProjectTest, ExpansionWorkIsBoundedPerProject) {
    dir.write("chain.mk", growing_chain(50));
    dir.write("last.mk", "");
    const std::string text = "include chain.mk\nifeq ($(V1),x)\nY := 1\nendif\ninclude last.mk\nall: $(V1)\n";

    Project certain = build(text);
    EXPECT_EQ(value_of(certain, "V50"), words_x(50));
    EXPECT_EQ(activities(certain, 0), (std::vector<TriState>{T, T, T, T, T, T}));
    EXPECT_EQ(value_of(certain, "Y"), "1");
    EXPECT_EQ(statuses(certain), (std::vector<IncludeStatus>{loaded(1), loaded(2)}));
    EXPECT_EQ(certain.scope.rule_words.at(FileLine{0, 6}),
              (std::vector<RuleWords>{{{"all"}, {"x"}, {}, std::nullopt}}));

    options.max_expansion_work = 40;
    Project spent = build(text);
    const Variable& last = spent.scope.variables.at("V50");
    EXPECT_EQ(last.value, VariableValue::unknown({ActivityKind::DepthLimit, ""}));
    EXPECT_EQ(value_of(spent, "V1"), "x");
    EXPECT_EQ(activities(spent, 0), (std::vector<TriState>{T, U, U, T, T, T}));
    EXPECT_FALSE(value_of(spent, "Y"));
    ASSERT_EQ(spent.includes.size(), 2u);
    EXPECT_EQ(spent.includes[1].status, IncludeStatus{IncludeStatus::Unresolved{}});
    EXPECT_EQ(spent.includes[1].activities, (ActivitySet{{ActivityKind::DepthLimit, ""}}));
    EXPECT_EQ(spent.files.size(), 2u);
    EXPECT_FALSE(spent.scope.rule_words.contains(FileLine{0, 6}));
}

// The quadratic shape stops at the budget and the walk goes on cheaply to the end; the finished
// project keeps no budget, so its readers still expand what the walk could not.
TEST_F(ProjectTest, AGrowingChainStopsAtTheExpansionBudget) {
    // Only part of the chain stays known, yet all 2002 lines get an activity. Including $(V1).mk
    // gets DepthLimit, and the include after it is flagged uncertain. Because the finished scope
    // has no budget, a later expand of "$(V1).mk" gives "x.mk".
    constexpr std::size_t kLines = 2000;
    options.max_expansion_work = 1000;
    Project project = build(growing_chain(kLines) + "-include $(V1).mk\n-include next.mk\n");
    const std::size_t known = known_part_of_chain(project, kLines);
    EXPECT_GT(known, 1u);
    EXPECT_LT(known, kLines / 2);
    EXPECT_EQ(project.scope.line_activity.size(), kLines + 2);
    ASSERT_EQ(project.includes.size(), 2u);
    EXPECT_EQ(project.includes[0].activities, (ActivitySet{{ActivityKind::DepthLimit, ""}}));
    EXPECT_TRUE(project.includes[1].after_uncertain_include);
    EXPECT_EQ(project.scope.expansion_budget, nullptr);
    EXPECT_EQ(expand(project.scope, project.includes[0].text).value, "x.mk");
}

// A chain of values longer at every line keeps its values up to the bound on kept bytes; past
// it the values are unknown, and the walk goes on to the end.
TEST_F(ProjectTest, AGrowingChainStopsAtTheValueBudget) {
    // Kept bytes never exceed 1000, while the short W := $(V1) is still known as "x", and every
    // one of the 201 lines gets an activity.
    constexpr std::size_t kLines = 200;
    options.max_value_bytes = 1000;
    Project project = build(growing_chain(kLines) + "W := $(V1)\n");
    const std::size_t known = known_part_of_chain(project, kLines);
    EXPECT_GT(known, 10u);
    EXPECT_LT(known, kLines / 2);
    EXPECT_EQ(value_of(project, "W"), "x");
    EXPECT_LE(project.scope.value_budget.kept, 1000u);
    EXPECT_EQ(project.scope.line_activity.size(), kLines + 1);
}

// Expanded words of rule, .PHONY and vpath lines count against the same bound, and those that do
// not fit are left unexpanded; an undefined variable gives its bytes back.
TEST_F(ProjectTest, WordsPastTheValueBudgetStayUnexpanded) {
    const std::size_t word = sizeof(std::string);
    options.max_value_bytes = 2 * word + 11;
    options.predefined_variables = {{"P", "0123456789"}};  // 10 bytes of the budget
    Project project = build("x: y\nundefine P\nx: y\n.PHONY: x\nvpath %.c src/dir\nz: y\n");
    const auto& words = project.scope.rule_words;
    EXPECT_FALSE(words.contains(FileLine{0, 1}));
    EXPECT_EQ(words.at(FileLine{0, 3}), (std::vector<RuleWords>{{{"x"}, {"y"}, {}, std::nullopt}}));
    EXPECT_FALSE(words.contains(FileLine{0, 4}));
    EXPECT_TRUE(project.scope.phony_targets.empty());
    EXPECT_EQ(project.scope.vpath_texts, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_FALSE(words.contains(FileLine{0, 6}));
    EXPECT_EQ(project.scope.value_budget.kept, 2 * word + 2);
}

// Each file includes all files before it: the number of distinct cycles grows with the square
// of the chain's length.
TEST_F(ProjectTest, IncludeCyclesAreBounded) {
    constexpr std::size_t kChain = 50;
    for (std::size_t i = 1; i < kChain; ++i) {
        std::string text = "include";
        for (std::size_t j = 1; j < i; ++j) text += fmt::format(" f{}.mk", j);
        if (i + 1 < kChain) text += fmt::format(" f{}.mk", i + 1);
        dir.write(fmt::format("f{}.mk", i), text + "\n");
    }
    Project project = build("include f1.mk\n");
    EXPECT_EQ(project.files.size(), kChain);
    EXPECT_EQ(project.include_cycles.size(), kMaxIncludeCycles);
    EXPECT_EQ(project.include_cycles.front(), (IncludeCycle{{1, 2, 1}, 1}));
}

// A chain of includes longer than the file limit, walked on a small stack.
TEST_F(ProjectTest, ALongIncludeChainNeedsNoDeepStack) {
    // A chain ten files longer than the limit is built and indexed on a 256 KiB stack. Files and
    // records stop at kMaxProjectFiles, the last record is LimitExceeded, and each file's single
    // line gets an activity.
    constexpr std::size_t kChain = kMaxProjectFiles + 10;
    for (std::size_t i = 1; i < kChain; ++i) dir.write(fmt::format("f{}.mk", i), fmt::format("include f{}.mk\n", i + 1));
    std::optional<Project> project;
    testing::run_on_small_stack(256 * 1024, [&] {
        project.emplace(build("include f1.mk\n"));
        project_index(*project);
    });
    ASSERT_TRUE(project);
    EXPECT_EQ(project->files.size(), kMaxProjectFiles);
    EXPECT_EQ(project->includes.size(), kMaxProjectFiles);
    EXPECT_EQ(project->includes.back().status, IncludeStatus{IncludeStatus::LimitExceeded{}});
    EXPECT_EQ(project_index(*project).line_activity.size(), kMaxProjectFiles);
}

TEST(ResolveProjectOptions, IncludeDirectoriesAndWorkingDirectory) {
    struct Case {
        std::optional<std::string> config;
        std::string linted;
        std::vector<std::string> include_paths;
        std::optional<std::string> working_dir;
    };
    const std::vector<std::string> configured = {"inc", "/abs"};
    // Relative include paths are joined to the config's directory, or to the parent of a .config
    // directory, while absolute ones are kept. The working directory is the linted file's
    // directory: "" for a bare "Makefile", and nullopt with no config, or when the linted path is
    // "/" or empty.
    const std::vector<Case> cases = {
        {"/p/oxle.toml", "/p/sub/Makefile", {"/p/inc", "/abs"}, "/p/sub"},
        {"/p/.config/oxle.toml", "Makefile", {"/p/inc", "/abs"}, ""},
        {".config/oxle.toml", "a/b.mk", {"inc", "/abs"}, "a"},
        {std::nullopt, "/", {"inc", "/abs"}, std::nullopt},
        {"oxle.toml", "", {"inc", "/abs"}, std::nullopt},
    };
    for (const Case& c : cases) {
        ProjectOptions options = resolve_project_options(c.config, configured, {{"V", "1"}}, c.linted);
        EXPECT_EQ(options.include_paths, c.include_paths) << c.linted;
        EXPECT_EQ(options.working_dir, c.working_dir) << c.linted;
        EXPECT_EQ(options.predefined_variables.at("V"), "1");
        EXPECT_EQ(options.max_files, kMaxProjectFiles);
        EXPECT_TRUE(options.overlays.empty());
    }
}

TEST_F(ProjectTest, TheEntryPathMustResolve) {
    // A relative path resolves against the current directory; an absolute missing one lexically.
    auto project = build_project_from_source(dir / "missing/../Makefile", "X = 1\n", options);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->files[0].path, dir / "Makefile");
    EXPECT_EQ(project->root, dir.path());
}

// A file walked alone sees each line with the values in force before it; its includes load
// nothing, and the walk ends when the visitor says so.
TEST(WalkFileAloneTest, ValuesBeforeEachLineWithoutIncludes) {
    const syntax::ParsedFile parsed = syntax::parse_makefile(
        "X = 1\ninclude other.mk\nifeq ($(X),1)\nX += 2\nendif\nY := $(X)\nX = 3\nZ = 4\n");
    EvalScope scope;
    scope.variables.insert_or_assign("W", Variable{DefinitionSite::predefined(), VariableValue::simple("w"), std::nullopt,
                                          Origin::File});
    std::vector<std::string> seen;  // "line:activity:$(W)$(X)" before each line
    walk_file_alone(parsed, scope, [&](const syntax::LogicalLine& line, const EvalScope& state, TriState activity) {
        const auto value = expand(state, "$(W)$(X)").value;
        seen.push_back(fmt::format("{}:{}:{}", line.start_line(), static_cast<int>(activity), value.value_or("?")));
        return line.start_line() < 7;
    });
    const std::vector<std::string> want = {"1:2:?", "2:2:w1", "3:2:w1", "4:2:w1", "5:2:w1 2", "6:2:w1 2", "7:2:w1 2"};
    EXPECT_EQ(seen, want);
    // The scope is left as the walk left it: line 7 was visited, not applied.
    EXPECT_EQ(expand(scope, "$(Y)").value, "1 2");
    EXPECT_EQ(expand(scope, "$(X)").value, "1 2");
}

}  // namespace
}  // namespace oxle::project
