/*
 * Tests the built-in function evaluator: each case expands a text against one fixed variable
 * table, then checks the value, the set of recorded activities and the trace of variable reads.
 * Value cases must give a value and record no activity. Missing-value cases must give no value and
 * exactly the listed activities. The remaining tests call the helpers directly: word-index
 * parsing, pattern stems and substitution, and the classification of function names.
 */
#include "project/functions.h"

#include <string>

#include <gtest/gtest.h>

#include "project/variable_table_builder.h"

namespace oxle::project {
namespace {

using testing::activity;
using testing::step;
using testing::VariableTableBuilder;
using K = ActivityKind;

// Each variable serves a kind of case: X is recursive and refers to Y, Y is simple with value "y",
// EMPTY is simple and empty, P is predefined, and S carries a ShellAssignment activity. The
// trailing numbers are the ones the Traces test expects in steps, for example step("X", 1).
VariableTable function_table() {
    return VariableTableBuilder()
        .recursive("X", "$(Y)", 1)
        .simple("Y", "y", 2)
        .simple("EMPTY", "", 3)
        .predefined("P", "gcc")
        .unknown("S", activity(K::ShellAssignment, "S"), 4)
        .table();
}

// The function-local static builds the table once, and every case in this file shares it.
Expansion run(std::string_view text) {
    static const VariableTable table = function_table();
    return expand(ExpansionScope{table, 0}, text);
}

struct ValueCase {
    const char* text;
    const char* value;
};

TEST(BuiltinFunctions, Values) {
    // A few traced results: "$(subst ,X,ab)" gives "abX", so an empty search text appends the
    // replacement once at the end. "$(patsubst a.c,%.o,a.c)" gives ".o", because a pattern without
    // % matches only the identical word with an empty stem. "$(notdir src/ a)" keeps an empty
    // first word, giving " a". "$(basename ... .x)" leaves an empty word and a trailing blank.
    const ValueCase cases[] = {
        // if, or, and
        {"$(if ,a,b)", "b"},
        {"$(if  ,a,b)", "b"},
        {"$(if x,a)", "a"},
        {"$(if ,a)", ""},
        {"$(if $(EMPTY) ,a,b)", "b"},
        {"$(if $(Y),$(X),$(shell x))", "y"},
        {"$(or ,, c)", " c"},
        {"$(or ,,)", ""},
        {"$(or a,$(shell x))", "a"},
        {"$(and a,,b)", ""},
        {"$(and a,b)", "b"},
        {"$(and ,$(shell x))", ""},
        // value, flavor, origin
        {"$(value X)", "$(Y)"},
        {"$(value  Y )", "y"},
        {"$(flavor U)", "undefined"},
        {"$(flavor X)", "recursive"},
        {"$(flavor Y)", "simple"},
        {"$(flavor P)", "simple"},
        {"$(origin P)", "command line"},
        {"$(origin X)", "file"},
        {"$(origin S)", "file"},
        {"$(origin U)", "undefined"},
        // subst, patsubst, strip, findstring
        {"$(subst a,b,x,y)", "x"},
        {"$(subst ,X,ab)", "abX"},
        {"$(subst aa,b,aaa)", "ba"},
        {"$(subst a,,banana)", "bnn"},
        {"$(patsubst %.c,%.o,a.c b.h)", "a.o b.h"},
        {"$(patsubst a.c,%.o,a.c)", ".o"},
        {"$(patsubst %,x%y%,a)", "xay%"},
        {"$(patsubst %.c,%.o,  a.c\t b.c  )", "a.o b.o"},
        {"$(strip  a \t b  )", "a b"},
        {"$(strip )", ""},
        {"$(findstring ,abc)", ""},
        {"$(findstring b,abc)", "b"},
        {"$(findstring abd,ababc)", ""},
        {"$(findstring aab,aaab)", "aab"},
        // filter, filter-out, sort
        {"$(filter %.c a,a.c b a)", "a.c a"},
        {"$(filter ,a b)", ""},
        {"$(filter-out %.c,a.c b)", "b"},
        {"$(filter-out ,a  b)", "a b"},
        {"$(sort b a b c)", "a b c"},
        {"$(sort B a)", "B a"},
        // word, wordlist, words, firstword, lastword
        {"$(word 3,a b)", ""},
        {"$(word +2, a  b )", "b"},
        {"$(word 1)", ""},
        {"$(wordlist 2,1,a b c)", ""},
        {"$(wordlist 2,9,a b c)", "b c"},
        {"$(wordlist 1,1,a b c)", "a"},
        {"$(words a b  c)", "3"},
        {"$(words )", "0"},
        {"$(firstword a b,$(Y))", "a"},
        {"$(firstword )", ""},
        {"$(lastword a b)", "b"},
        // join, dir, notdir, suffix, basename, addprefix, addsuffix
        {"$(join a b c,1 2)", "a1 b2 c"},
        {"$(join a,1 2)", "a1 2"},
        {"$(dir src/a.c b)", "src/ ./"},
        {"$(notdir src/ a)", " a"},
        {"$(notdir a/b/c.d)", "c.d"},
        {"$(suffix a.b/c d.tar.gz)", ".gz"},
        {"$(basename a.b/c d.tar.gz .x)", "a.b/c d.tar "},
        {"$(addprefix src/,a b)", "src/a src/b"},
        {"$(addsuffix .o,a b)", "a.o b.o"},
        {"$(addsuffix .o,)", ""},
        // Unicode White_Space separates words.
        {"$(words a\u00a0b\u3000c)", "3"},
        // nested calls
        {"$(patsubst %.c,%.o,$(filter %.c,$(Y).c b.h))", "y.o"},
    };
    // Streaming c.text after each expectation names the failing input in the test output.
    for (const auto& c : cases) {
        const Expansion e = run(c.text);
        EXPECT_EQ(e.value, std::optional<std::string>(c.value)) << c.text;
        EXPECT_TRUE(e.activities.empty()) << c.text;
    }
}

struct ActivityCase {
    const char* text;
    ActivitySet activities;
};

// For if, or and and, only the argument that decides the result is reported: U1 appears and U2
// does not. subst reports both of its arguments. Word indexes of 0, -1, "x" and 2^64 all count as
// malformed. value looks up its argument as written, so the undefined name is "$(Y)" and not "y".
TEST(BuiltinFunctions, MissingValues) {
    const ActivityCase cases[] = {
        {"$(if $(shell x),$(U1),$(U2))", {activity(K::NeverExecutedFunction, "shell")}},
        {"$(if x,$(U1),$(U2))", {activity(K::UndefinedVariable, "U1")}},
        {"$(or ,$(U1),$(U2))", {activity(K::UndefinedVariable, "U1")}},
        {"$(and a,$(U1),$(U2))", {activity(K::UndefinedVariable, "U1")}},
        {"$(firstword a b,$(shell x))", {activity(K::NeverExecutedFunction, "shell")}},
        {"$(subst $(U1),b,$(U2))", {activity(K::UndefinedVariable, "U1"), activity(K::UndefinedVariable, "U2")}},
        {"$(word 0,a b)", {activity(K::MalformedExpansion)}},
        {"$(word -1,a b)", {activity(K::MalformedExpansion)}},
        {"$(word x,a b)", {activity(K::MalformedExpansion)}},
        {"$(word 18446744073709551616,a b)", {activity(K::MalformedExpansion)}},
        {"$(wordlist 1)", {activity(K::MalformedExpansion)}},
        {"$(wordlist 1,+,a)", {activity(K::MalformedExpansion)}},
        {"$(value U)", {activity(K::UndefinedVariable, "U")}},
        {"$(value $(Y))", {activity(K::UndefinedVariable, "$(Y)")}},
        {"$(value S)", {activity(K::ShellAssignment, "S")}},
        {"$(flavor S)", {activity(K::ConditionalAssignment, "S")}},
    };
    // Each failing case must yield no value and exactly the listed set of activities.
    for (const auto& c : cases) {
        const Expansion e = run(c.text);
        EXPECT_FALSE(e.value) << c.text;
        EXPECT_EQ(e.activities, c.activities) << c.text;
    }
}

// value X records reading X's own definition at step 1 but does not follow its $(Y). flavor and
// origin record no step at all.
TEST(BuiltinFunctions, Traces) {
    EXPECT_EQ(run("$(value X)").trace, std::vector{step("X", 1)});
    EXPECT_TRUE(run("$(flavor X)").trace.empty());
    EXPECT_TRUE(run("$(origin X)").trace.empty());
    // The condition's steps, then the chosen branch's.
    EXPECT_EQ(run("$(if $(Y),$(X))").trace, (std::vector{step("Y", 2), step("X", 1)}));
    // Every argument of a word function is expanded, used or not.
    EXPECT_EQ(run("$(firstword a,$(X))").trace, (std::vector{step("X", 1), step("Y", 2)}));
    // A bad index drops the arguments' traces.
    EXPECT_TRUE(run("$(word 0,$(X))").trace.empty());
}

// Each of the four texts would build 20 copies of the 1 MiB value M, about 20 MiB. The expected
// DepthLimit activity shows that the result is refused at a cap below that size. The first twelve
// characters are enough to tell the four texts apart in a failure message.
TEST(BuiltinFunctions, ResultLengthIsCapped) {
    const VariableTable table = VariableTableBuilder().simple("M", std::string(std::size_t{1} << 20, 'm')).table();
    std::string twenty_words;
    for (int i = 0; i < 20; ++i) twenty_words += "a ";
    for (const std::string& text : {"$(addprefix $(M)," + twenty_words + ")", "$(addsuffix $(M)," + twenty_words + ")",
                                   "$(subst a,$(M)," + twenty_words + ")",
                                   "$(patsubst %,%$(M)," + twenty_words + ")"}) {
        const Expansion e = expand(ExpansionScope{table, 0}, text);
        EXPECT_EQ(e.activities, ActivitySet{activity(K::DepthLimit)}) << text.substr(0, 12);
    }
}

// Called directly, the evaluator reports "shell" as an UnsupportedFunction instead of running it.
TEST(EvaluateBuiltinFunction, NameOutsideTheEvaluatedSetIsUnsupported) {
    const VariableTable table;
    ExpansionContext context;
    const Expansion e = evaluate_builtin_function(ExpansionScope{table, 0}, "shell", "ls", 1, context);
    EXPECT_EQ(e.activities, ActivitySet{activity(K::UnsupportedFunction, "shell")});
}

// Surrounding blanks, a single leading '+' and leading zeros are accepted ("007" gives 7). Zero,
// any '-', a second '+', trailing text, inner blanks and values above UINT64_MAX all give nullopt.
TEST(ParseWordIndex, AcceptsPositiveDecimalNumbersOnly) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"1", 1},
        {" +2 ", 2},
        {"007", 7},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"0", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-1", std::nullopt},
        {"1x", std::nullopt},
        {"1 2", std::nullopt},
        {"++1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_word_index(text), expected) << text;
}

// The stem is the word minus the text before the first % and the text after it. For example,
// "lib%.a" against "libm.a" strips "lib" and ".a", leaving "m". Against "a%a", the one-letter word
// "a" fails because a single 'a' cannot serve as both prefix and suffix.
TEST(PatternStem, PrefixAndSuffixAroundTheFirstPercent) {
    const std::tuple<const char*, const char*, std::optional<std::string_view>> cases[] = {
        {"%.c", "a.c", "a"},
        {"%.c", ".c", ""},
        {"%.c", "a.h", std::nullopt},
        {"a%a", "a", std::nullopt},  // prefix and suffix may not overlap
        {"a%a", "aa", ""},
        {"%%", "x%", "x"},           // later '%' are ordinary
        {"%%", "x", std::nullopt},
        {"lib%.a", "libm.a", "m"},
        {"a.c", "a.c", ""},
        {"a.c", "b.c", std::nullopt},
        {"%", "", ""},
    };
    for (const auto& [pattern, word, expected] : cases) {
        EXPECT_EQ(pattern_stem(pattern, word), expected) << pattern << " " << word;
    }
}

// The stem replaces only the first %. A pattern without % comes back unchanged whatever the stem
// is.
TEST(PatternSubstitute, ReplacesTheFirstPercentOnly) {
    EXPECT_EQ(pattern_substitute("%.o", "a"), "a.o");
    EXPECT_EQ(pattern_substitute("x%y%", "a"), "xay%");
    EXPECT_EQ(pattern_substitute("out.o", "a"), "out.o");
    EXPECT_EQ(pattern_substitute("%", ""), "");
}

// The list holds 39 names, and each must classify. The counts are indexed by the kind's integer
// value and must come to 25, 7 and 7. Matching is exact in case and spelling, so "Shell" and
// "filter_out" are unknown.
TEST(ClassifyFunction, ThirtyNineNamesInThreeClasses) {
    int counts[3] = {};
    for (std::string_view name : {"if", "or", "and", "value", "flavor", "origin", "sort", "word", "wordlist", "words",
                                  "firstword", "lastword", "join", "strip", "subst", "patsubst", "filter",
                                  "filter-out", "findstring", "dir", "notdir", "suffix", "basename", "addprefix",
                                  "addsuffix", "eval", "file", "info", "shell", "guile", "error", "warning", "let",
                                  "call", "intcmp", "foreach", "abspath", "wildcard", "realpath"}) {
        const auto kind = classify_function(name);
        ASSERT_TRUE(kind) << name;
        ++counts[static_cast<int>(*kind)];
    }
    EXPECT_EQ(counts[0], 25);
    EXPECT_EQ(counts[1], 7);
    EXPECT_EQ(counts[2], 7);
    EXPECT_FALSE(classify_function("Shell"));
    EXPECT_FALSE(classify_function("filter_out"));
}

}  // namespace
}  // namespace oxle::project
