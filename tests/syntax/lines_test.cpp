/*
 * Tests the two line stages of makefile parsing and the parse that bundles them. Physical lines
 * are measured first, each with byte and character positions, its line ending, a class read from
 * its own words and the recipe prefix in force. Logical lines are then joined from that list, with
 * continuations folded, and each gets a line kind and a static branch. The helpers below run the
 * stages in that order, since joining reads the physical list and writes continued texts into a
 * string that the logical lines keep viewing. Table tests pin single cases, and size tests pin
 * very long or deeply nested input.
 */
#include "syntax/lines.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "syntax/parsed_file.h"

namespace oxle::syntax {
namespace {

// Owns both line lists and the buffer that joined logical texts view; the buffer is on the heap so
// those views survive returning a Lines by value.
struct Lines {
    std::vector<PhysicalLine> physical;
    std::vector<LogicalLine> logical;
    std::unique_ptr<std::string> joined = std::make_unique<std::string>();  // stays put when Lines moves
};

// Measures the physical lines, then joins them into logical lines written into the struct's own
// buffer, so the result holds everything its views need.
Lines parse_lines(std::string_view text) {
    Lines lines;
    lines.physical = measure_physical_lines(text);
    lines.logical = join_logical_lines(text, lines.physical, *lines.joined);
    return lines;
}

// Reduces a text to its physical classes so that one table row can compare the whole file in a
// single check.
std::vector<PhysicalClass> physical_classes(std::string_view text) {
    std::vector<PhysicalClass> classes;
    for (const PhysicalLine& line : split_physical_lines(text)) classes.push_back(line.physical_class);
    return classes;
}

std::vector<StaticBranch> branches(std::string_view text) {
    std::vector<StaticBranch> result;
    for (const LogicalLine& line : parse_lines(text).logical) result.push_back(line.branch);
    return result;
}

// Empty input yields no lines at all rather than one empty line, every table of the parse stays
// empty, and oneshell stays off.
TEST(ParseMakefileTest, EmptyTextHasNoLines) {
    EXPECT_TRUE(split_physical_lines("").empty());
    ParsedFile parsed = parse_makefile("");
    EXPECT_TRUE(parsed.text.empty());
    EXPECT_TRUE(parsed.physical_lines.empty());
    EXPECT_TRUE(parsed.lines.empty());
    EXPECT_TRUE(parsed.rules.empty());
    EXPECT_TRUE(parsed.assignments.empty());
    EXPECT_TRUE(parsed.phony.empty());
    EXPECT_TRUE(parsed.includes.empty());
    EXPECT_TRUE(parsed.conditionals.empty());
    EXPECT_TRUE(parsed.defines.empty());
    EXPECT_TRUE(parsed.issues.empty());
    EXPECT_TRUE(file_variables(parsed).empty());
    EXPECT_FALSE(parsed.oneshell);
}

// Four physical lines give three logical ones: the continuation folds the indented 2 onto the
// first line with one space, and the tab line under the rule is a recipe.
TEST(ParseMakefileTest, KeepsTheTextAndBothLineLists) {
    ParsedFile parsed = parse_makefile("A = 1 \\\n  2\nall:\n\techo\n");
    EXPECT_EQ(parsed.text, "A = 1 \\\n  2\nall:\n\techo\n");
    EXPECT_EQ(parsed.physical_lines.size(), 4u);
    ASSERT_EQ(parsed.lines.size(), 3u);
    EXPECT_EQ(parsed.lines[0].text, "A = 1 2");
    EXPECT_EQ(parsed.lines[2].kind.kind, LineKind::Recipe);
}

// The lines view the parse's own bytes: short texts, which a string would keep inside itself,
// must stay put when the parse moves, and a copy, whose views would point into the original,
// must not compile.
static_assert(!std::is_copy_constructible_v<ParsedFile> && !std::is_copy_assignable_v<ParsedFile>);

// The parse is moved into a vector and may move again when the vector grows; the checks then
// confirm that every line still views bytes the parse currently owns.
TEST(ParseMakefileTest, LineTextsSurviveMovingTheParse) {
    std::vector<ParsedFile> parses;
    {
        ParsedFile parsed = parse_makefile("A = 1 \\\n  2\nout:\n\techo \\\r\n\tok\n");
        ASSERT_EQ(parsed.lines.size(), 3u);
        const char* text = parsed.text.data();
        parses.push_back(std::move(parsed));
        // The text buffer keeps its address through the move, and that is what keeps the views of
        // unjoined lines valid.
        EXPECT_EQ(parses[0].text.data(), text);
    }
    parses.emplace_back(parse_makefile("B = 2\n"));  // may move the first parse again
    const ParsedFile& parsed = parses[0];
    EXPECT_EQ(parsed.lines[0].text, "A = 1 2");                // joined
    EXPECT_EQ(parsed.lines[1].text, "out:");                   // a view of the text
    EXPECT_EQ(parsed.lines[2].text, "\techo \\\n\tok");  // a recipe as written, "\r\n" made "\n"
    // An unjoined line views the text at its own start offset.
    EXPECT_EQ(parsed.lines[1].text.data(), parsed.text.data() + parsed.lines[1].start.offset);
    // The joined texts are viewed where the parse now keeps them, not where it first did.
    const std::string_view joined = parsed.texts->joined;
    for (const std::size_t k : {0u, 2u}) {
        const std::string_view line = parsed.lines[k].text;
        EXPECT_TRUE(line.data() >= joined.data() && line.data() + line.size() <= joined.data() + joined.size()) << k;
    }
}

// Each SourcePos reads as byte offset, line, column. A span ends past the line ending, at column 1
// of the next line, while the content ends before it. A lone carriage return counts as content, so
// a, carriage return, b ends its content at column 4. Columns count characters: in the two-byte
// character followed by ' = 1', offset 6 counts bytes and column 6 is five characters plus one.
TEST(PhysicalLinesTest, PositionsAndTerminators) {
    struct Expected {
        SourcePos span_end;
        SourcePos content_end;
        LineEnding ending;
    };
    struct Case {
        std::string_view text;
        std::vector<Expected> lines;
    };
    const Case cases[] = {
        {"a\n", {{{2, 2, 1}, {1, 1, 2}, LineEnding::Lf}}},
        {"a", {{{1, 1, 2}, {1, 1, 2}, LineEnding::Absent}}},
        {"a\r\nb", {{{3, 2, 1}, {1, 1, 2}, LineEnding::CrLf}, {{4, 2, 2}, {4, 2, 2}, LineEnding::Absent}}},
        {"a\rb\n", {{{4, 2, 1}, {3, 1, 4}, LineEnding::Lf}}},
        {"a\r", {{{2, 1, 3}, {2, 1, 3}, LineEnding::Absent}}},
        {"\xC3\xA9 = 1", {{{6, 1, 6}, {6, 1, 6}, LineEnding::Absent}}},
        {"\n\r\n", {{{1, 2, 1}, {0, 1, 1}, LineEnding::Lf}, {{3, 3, 1}, {1, 2, 1}, LineEnding::CrLf}}},
        // Longer than a block of eight bytes, with and without a character of several bytes in it.
        {"ab = \xC3\xA9\xC3\xA9\n", {{{10, 2, 1}, {9, 1, 8}, LineEnding::Lf}}},
        {"abcdefghij\nk", {{{11, 2, 1}, {10, 1, 11}, LineEnding::Lf}, {{12, 2, 2}, {12, 2, 2}, LineEnding::Absent}}},
    };
    for (const Case& c : cases) {
        std::vector<PhysicalLine> lines = split_physical_lines(c.text);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.text;
        SourcePos start{0, 1, 1};
        for (std::size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(lines[k].span_start(), start) << c.text << " line " << k;
            EXPECT_EQ(lines[k].content_start(), start) << c.text << " line " << k;
            EXPECT_EQ(lines[k].span_end(), c.lines[k].span_end) << c.text << " line " << k;
            EXPECT_EQ(lines[k].content_end(), c.lines[k].content_end) << c.text << " line " << k;
            EXPECT_EQ(lines[k].line_ending, c.lines[k].ending) << c.text << " line " << k;
            start = lines[k].span_end();
        }
    }
}

// A line is classed from its own words only. 't: A = 1' is a Rule while 'a=b: c' is an Assignment,
// a nameless ': x' or '= x' is Other, and 'ifeq = 1' is still Conditional at this stage although
// the logical kind later calls it an Assignment.
TEST(PhysicalLinesTest, ClassifiesEachLineOnItsOwn) {
    using enum PhysicalClass;
    struct Case {
        std::string_view text;
        std::vector<PhysicalClass> expected;
    };
    const Case cases[] = {
        {"\n  \n# c\n\t# c\n\techo\n", {Blank, Blank, Comment, Comment, Prefixed}},
        {"A = 1\nt: p\nt: A = 1\nA B:=1", {Assignment, Rule, Rule, Assignment}},
        {"a=b: c\n: x\n= x", {Assignment, Other, Other}},
        {"ifeq (a,b)\nelse\nendif\noverride ifdef X", {Conditional, Conditional, Conditional, Conditional}},
        {"ifeq = 1\nifdef x:=1", {Conditional, Conditional}},
        {"include a\n-include a\nsinclude a\nexport include a", {Include, Include, Include, Include}},
        {"load a\n-load a\nvpath\nundefine X\nexport\nexport private", {Directive, Directive, Directive, Directive, Directive, Directive}},
        {"export X\nprivate a b\nfoo bar", {Directive, Directive, Other}},
        {"endef\nX = 1", {Endef, Assignment}},  // a stray endef opens nothing
        {"define = x\ndefine := x\nX = 1", {Assignment, Assignment, Assignment}},
        // A continuation line gets the class it has on its own (it opens, closes and sets nothing).
        {"X = a \\\n.RECIPEPREFIX = >", {Assignment, Assignment}},
    };
    for (const Case& c : cases) EXPECT_EQ(physical_classes(c.text), c.expected) << c.text;
}

// Every line inside a define is DefineBody until its endef, but a nested define opens another
// level. In the second row A = 1 is therefore still body, and only B = 2, after the second endef,
// is an Assignment. A tab before endef keeps it body, while leading spaces do not.
TEST(PhysicalLinesTest, DefineBodies) {
    using enum PhysicalClass;
    struct Case {
        std::string_view text;
        std::vector<PhysicalClass> expected;
    };
    const Case cases[] = {
        {"define X\n\n# c\nA = 1 \\\nifeq (a,b)\n\tendef\nendef\nA = 1",
         {Define, DefineBody, DefineBody, DefineBody, DefineBody, DefineBody, Endef, Assignment}},
        {"define X\ndefine Y\nendef\nA = 1\nendef\nB = 2", {Define, Define, Endef, DefineBody, Endef, Assignment}},
        {"define\nx\nendef", {Define, DefineBody, Endef}},  // a missing name still opens a block
        {"override define X\n  define = x\n endef\nendef", {Define, Define, Endef, Endef}},
    };
    for (const Case& c : cases) EXPECT_EQ(physical_classes(c.text), c.expected) << c.text;
}

// known says the prefix at that line is certain; indeterminate says some change to it could not be
// worked out, as with a reference under :=.
struct PrefixExpect {
    char32_t prefix;
    bool known;
    bool indeterminate;
};

// Compares all three prefix fields of one line and tags any failure with the case text.
void expect_prefix(const PhysicalLine& line, PrefixExpect expected, std::string_view context) {
    EXPECT_EQ(line.recipe_prefix, expected.prefix) << context;
    EXPECT_EQ(line.prefix_known, expected.known) << context;
    EXPECT_EQ(line.prefix_indeterminate, expected.indeterminate) << context;
}

// Simple and immediate assignments take the value's first character, an empty value restores the
// tab, and ?= never sets it in these rows. A reference under := or +=, a != assignment and a
// define block leave the prefix indeterminate while keeping the last certain character.
TEST(RecipePrefixTest, AssignmentsChangeThePrefixForLaterLines) {
    struct Case {
        std::string_view text;  // the last line is the one checked
        PrefixExpect expected;
    };
    // Appending keeps the first character, so '= a' then '+= b' still gives a. After an empty
    // recursive '=', '+= $(X)' appends the reference unexpanded, so '$' becomes the prefix.
    const Case cases[] = {
        {"x", {U'\t', true, false}},
        {".RECIPEPREFIX = >\nx", {U'>', true, false}},
        {".RECIPEPREFIX = >\n.RECIPEPREFIX =\nx", {U'\t', true, false}},
        {".RECIPEPREFIX = \\#\nx", {U'#', true, false}},
        {".RECIPEPREFIX ?= >\nx", {U'\t', true, false}},
        {".RECIPEPREFIX := $(X)\nx", {U'\t', false, true}},
        {".RECIPEPREFIX = $(X)\nx", {U'$', true, false}},  // taken literally
        {".RECIPEPREFIX ::= >\nx", {U'>', true, false}},
        {".RECIPEPREFIX := \xC3\xA9\nx", {U'\u00E9', true, false}},
        {".RECIPEPREFIX != echo >\nx", {U'\t', false, true}},
        {".RECIPEPREFIX = > # c\nx", {U'>', true, false}},
        {"export override .RECIPEPREFIX = >\nx", {U'>', true, false}},
        {"unexport .RECIPEPREFIX = >\nx", {U'\t', true, false}},  // unexports names, sets nothing
        {"foo .RECIPEPREFIX = >\nx", {U'\t', true, false}},
        {".RECIPEPREFIX += >\nx", {U'>', true, false}},
        {".RECIPEPREFIX += $(X)\nx", {U'\t', false, true}},
        {".RECIPEPREFIX = a\n.RECIPEPREFIX += b\nx", {U'a', true, false}},
        {".RECIPEPREFIX = \n.RECIPEPREFIX += $(X)\nx", {U'$', true, false}},  // recursive: literal
        {".RECIPEPREFIX := $(X)\n.RECIPEPREFIX = >\nx", {U'>', true, false}},
        {"define .RECIPEPREFIX\n>\nendef\nx", {U'\t', false, true}},
        {"define .RECIPEPREFIX :=\n>\nendef\nx", {U'\t', false, true}},
        {".RECIPEPREFIX = >\ndefine .RECIPEPREFIX # c\n>\nendef\nx", {U'>', false, true}},
        {"define X\n.RECIPEPREFIX = >\nendef\nx", {U'\t', true, false}},  // body text changes nothing
        // Only a logical line's own start sets the prefix: a continued line is part of the line
        // above, whose words decide.
        {"X = a \\\n.RECIPEPREFIX = >\nx", {U'\t', true, false}},
        {".RECIPEPREFIX = \\\n>\nx", {U'>', true, false}},
        // Behind the prefix outside a recipe the line is an assignment; inside one, a command.
        {"X = 1\n\t.RECIPEPREFIX = >\nx", {U'>', true, false}},
        {"all:\n\t.RECIPEPREFIX = >\nx", {U'\t', true, false}},
    };
    for (const Case& c : cases) {
        std::vector<PhysicalLine> lines = split_physical_lines(c.text);
        ASSERT_FALSE(lines.empty());
        expect_prefix(lines.back(), c.expected, c.text);
    }
}

// The assigning line still reports the tab and the new prefix applies from the next line, so
// '>echo' is Prefixed and the tab line after it is Other.
TEST(RecipePrefixTest, TheAssigningLineKeepsThePrefixAboveIt) {
    std::vector<PhysicalLine> lines = split_physical_lines(".RECIPEPREFIX = >\n>echo\n\techo");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].recipe_prefix, U'\t');
    EXPECT_EQ(lines[1].physical_class, PhysicalClass::Prefixed);
    EXPECT_EQ(lines[2].physical_class, PhysicalClass::Other);
}

// The prefix is matched as a whole character: a line that starts with a different two-byte
// character, and a last line holding the first byte alone, are both Other.
TEST(RecipePrefixTest, APrefixOfSeveralBytesMatchesWhole) {
    // "\xC3\xA9" is the prefix; "\xC3\xA8" shares its first byte only.
    std::vector<PhysicalLine> lines = split_physical_lines(".RECIPEPREFIX := \xC3\xA9\n\xC3\xA9" "echo\n\xC3\xA8" "echo\n\xC3");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].physical_class, PhysicalClass::Prefixed);
    EXPECT_EQ(lines[2].physical_class, PhysicalClass::Other);
    EXPECT_EQ(lines[3].physical_class, PhysicalClass::Other);
}

// With '#' as the prefix, '#echo' is still a Comment, so the comment check runs before the prefix
// check.
TEST(RecipePrefixTest, CommentTestComesBeforeThePrefix) {
    std::vector<PhysicalLine> lines = split_physical_lines(".RECIPEPREFIX = \\#\n#echo\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].recipe_prefix, U'#');
    EXPECT_EQ(lines[1].physical_class, PhysicalClass::Comment);
}

// A literal ifeq decides whether the change happens. Under ifdef the new prefix is kept but is not
// known, while setting the tab again keeps it known because both branches agree. In the last row
// the ifdef closes with its own endif, leaving the assignment inside the false ifeq.
TEST(RecipePrefixTest, ConditionalBranchesGuardTheChange) {
    struct Case {
        std::string_view text;  // the last line is the one checked
        PrefixExpect expected;
    };
    const Case cases[] = {
        {"ifeq (a,b)\n.RECIPEPREFIX = >\nendif\nx", {U'\t', true, false}},
        {"ifeq (a,a)\n.RECIPEPREFIX = >\nendif\nx", {U'>', true, false}},
        {"ifeq (a,a)\nelse\n.RECIPEPREFIX = >\nendif\nx", {U'\t', true, false}},
        {"ifdef X\n.RECIPEPREFIX = >\nendif\nx", {U'>', false, false}},
        {"ifdef X\n.RECIPEPREFIX =\nendif\nx", {U'\t', true, false}},  // same prefix stays known
        {"ifdef X\n.RECIPEPREFIX := $(Y)\nendif\nx", {U'\t', false, true}},
        {"ifdef X\ndefine .RECIPEPREFIX\nendef\nendif\nx", {U'\t', false, true}},
        {"ifeq (a,b)\ndefine .RECIPEPREFIX\nendef\nendif\nx", {U'\t', true, false}},
        // An assignment-looking conditional line pushes no frame, so the change is certain.
        {"ifeq = 1\n.RECIPEPREFIX = >\nx", {U'>', true, false}},
        {"ifeq (a,b)\nifdef X\nendif\n.RECIPEPREFIX = >\nendif\nx", {U'\t', true, false}},
    };
    for (const Case& c : cases) {
        std::vector<PhysicalLine> lines = split_physical_lines(c.text);
        ASSERT_FALSE(lines.empty());
        expect_prefix(lines.back(), c.expected, c.text);
    }
}

// start_line and end_line are one-based physical line numbers.
struct LogicalExpect {
    std::string_view text;
    LineKind kind;
    std::size_t start_line;
    std::size_t end_line;
};

// Also checks that a logical line's start and end equal the span start of its first physical line
// and the span end of its last, hence the minus one when indexing.
void expect_logical(std::string_view source, const std::vector<LogicalExpect>& expected) {
    Lines lines = parse_lines(source);
    ASSERT_EQ(lines.logical.size(), expected.size()) << source;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const LogicalLine& line = lines.logical[k];
        EXPECT_EQ(line.text, expected[k].text) << source << " line " << k;
        EXPECT_EQ(line.kind.kind, expected[k].kind) << source << " line " << k;
        EXPECT_EQ(line.start_line(), expected[k].start_line) << source << " line " << k;
        EXPECT_EQ(line.end_line, expected[k].end_line) << source << " line " << k;
        EXPECT_EQ(line.start, lines.physical[expected[k].start_line - 1].span_start()) << source;
        EXPECT_EQ(line.end, lines.physical[expected[k].end_line - 1].span_end()) << source;
    }
}

TEST(LogicalLinesTest, JoinsContinuedLines) {
    using enum LineKind;
    struct Case {
        std::string_view text;
        std::vector<LogicalExpect> expected;
    };
    const Case cases[] = {
        {"A = 1 \\\n    2", {{"A = 1 2", Assignment, 1, 2}}},
        {"A = 1 \\\\\nB", {{"A = 1 \\\\", Assignment, 1, 1}, {"B", Unrecognized, 2, 2}}},
        {"A = x \\\n\\\ny", {{"A = x y", Assignment, 1, 3}}},
        {"X = a \\\n", {{"X = a", Assignment, 1, 1}}},
        {"X = a \\", {{"X = a \\", Assignment, 1, 1}}},
        {"X = a \\\r\n", {{"X = a", Assignment, 1, 1}}},
        {"X = a \\\n b \\\n", {{"X = a b", Assignment, 1, 2}}},
        {"  A = 1  \\\n  2  ", {{"  A = 1 2  ", Assignment, 1, 2}}},
        {"A = \\\n\\\n", {{"A =", Assignment, 1, 2}}},
        {"\\\nA = 1", {{"A = 1", Assignment, 1, 2}}},
        {"A = 1 \\\n# c", {{"A = 1 # c", Assignment, 1, 2}}},
        {"A = 1 \\\ndefine X", {{"A = 1 define X", Assignment, 1, 2}}},
        {"a\n\nb", {{"a", Unrecognized, 1, 1}, {"", Blank, 2, 2}, {"b", Unrecognized, 3, 3}}},
    };
    for (const Case& c : cases) expect_logical(c.text, c.expected);
}

// A prefixed line is a Recipe only while a rule is open. Otherwise it is an OrphanRecipe, unless
// it reads as an assignment or include. 't: VAR = 1' opens no recipes, but a rule with ';', '#' or
// a second ':' before the assignment does. After a rule a space-indented line is a Recipe too, and
// on its own it is Unrecognized. Recipe text keeps its backslash-newlines as written. A continued
// comment outside a rule, or one continued onto another comment, stays a Comment.
TEST(LogicalLinesTest, RecipesAndRuleContext) {
    using enum LineKind;
    struct Case {
        std::string_view text;
        std::vector<LogicalExpect> expected;
    };
    const Case cases[] = {
        {"all:\n\techo a \\\n\t  b", {{"all:", Rule, 1, 1}, {"\techo a \\\n\t  b", Recipe, 2, 3}}},
        {"all:\n\t# note", {{"all:", Rule, 1, 1}, {"\t# note", Comment, 2, 2}}},
        {"\techo", {{"\techo", OrphanRecipe, 1, 1}}},
        {"\tt: p", {{"\tt: p", OrphanRecipe, 1, 1}}},
        {"\tFOO = 1", {{"\tFOO = 1", Assignment, 1, 1}}},
        {"\tinclude a.mk", {{"\tinclude a.mk", Include, 1, 1}}},
        {"all:\n    echo hi", {{"all:", Rule, 1, 1}, {"    echo hi", Recipe, 2, 2}}},
        {"    echo hi", {{"    echo hi", Unrecognized, 1, 1}}},
        {"t: VAR = 1\n\techo", {{"t: VAR = 1", Rule, 1, 1}, {"\techo", OrphanRecipe, 2, 2}}},
        {"t: ; echo\n\techo", {{"t: ; echo", Rule, 1, 1}, {"\techo", Recipe, 2, 2}}},
        {"t: ; V = 1\n\techo", {{"t: ; V = 1", Rule, 1, 1}, {"\techo", Recipe, 2, 2}}},
        {"t: # V = 1\n\techo", {{"t: # V = 1", Rule, 1, 1}, {"\techo", Recipe, 2, 2}}},
        {"t: x: V = 1\n\techo", {{"t: x: V = 1", Rule, 1, 1}, {"\techo", Recipe, 2, 2}}},
        // Blank lines, comments and conditionals keep the rule context; other statements end it.
        {"t:\n\n# c\nifdef X\n\ta\nendif\n\tb\nA = 1\n\tc",
         {{"t:", Rule, 1, 1},
          {"", Blank, 2, 2},
          {"# c", Comment, 3, 3},
          {"ifdef X", Conditional, 4, 4},
          {"\ta", Recipe, 5, 5},
          {"endif", Conditional, 6, 6},
          {"\tb", Recipe, 7, 7},
          {"A = 1", Assignment, 8, 8},
          {"\tc", OrphanRecipe, 9, 9}}},
        {"t:\nfoo\n\techo", {{"t:", Rule, 1, 1}, {"foo", Unrecognized, 2, 2}, {"\techo", OrphanRecipe, 3, 3}}},
        // A prefixed comment that continues onto a command line is a recipe line.
        {"t:\n\t# c \\\n\techo", {{"t:", Rule, 1, 1}, {"\t# c \\\n\techo", Recipe, 2, 3}}},
        {"t:\n\t# c \\\n\t# d", {{"t:", Rule, 1, 1}, {"\t# c # d", Comment, 2, 3}}},
        {"t:\n# c \\\necho", {{"t:", Rule, 1, 1}, {"# c echo", Comment, 2, 3}}},
        {"\t# c \\\n\techo", {{"\t# c echo", Comment, 1, 2}}},
    };
    for (const Case& c : cases) expect_logical(c.text, c.expected);
}

// 'ifeq = 1' and 'define = x' become Assignments at this stage. A body line continued onto endef
// swallows it, so the block needs another endef.
TEST(LogicalLinesTest, ConditionalAndDefineLines) {
    using enum LineKind;
    struct Case {
        std::string_view text;
        std::vector<LogicalExpect> expected;
    };
    const Case cases[] = {
        {"ifeq = 1", {{"ifeq = 1", Assignment, 1, 1}}},
        {"define = x", {{"define = x", Assignment, 1, 1}}},
        {"define X\n\n# c\na \\\nb\nendef",
         {{"define X", Define, 1, 1},
          {"", DefineBody, 2, 2},
          {"# c", DefineBody, 3, 3},
          {"a b", DefineBody, 4, 5},  // Make reads a body line with its continuation
          {"endef", Endef, 6, 6}}},
        {"define X \\\ny\nendef", {{"define X y", Define, 1, 2}, {"endef", Endef, 3, 3}}},
        {"define X\na \\\nendef\nendef", {{"define X", Define, 1, 1}, {"a endef", DefineBody, 2, 3}, {"endef", Endef, 4, 4}}},
        {"define X\ndefine Y\nendef\nA = 1\nendef\nB = 2",
         {{"define X", Define, 1, 1},
          {"define Y", Define, 2, 2},
          {"endef", Endef, 3, 3},
          {"A = 1", DefineBody, 4, 4},
          {"endef", Endef, 5, 5},
          {"B = 2", Assignment, 6, 6}}},
    };
    for (const Case& c : cases) expect_logical(c.text, c.expected);

    // Kinds carry detail: a leading dash marks an optional include, and 'else ifdef' is an Else.
    Lines lines = parse_lines("-include a.mk\nelse ifdef X");
    EXPECT_TRUE(lines.logical[0].kind.optional_include());
    EXPECT_EQ(lines.logical[1].kind.conditional_kind(), ConditionalKind::Else);
}

// A literal ifeq with equal words makes its branch Active and unequal words Inactive, while ifdef
// gives Unknown; stray else and endif change nothing. In 'ifeq (a,a)' with an else, the else line
// is Active but B and endif are Inactive, since the first branch was taken. Inside an unknown
// ifdef a true ifeq stays Unknown, yet its else branch is Inactive whatever X is.
TEST(StaticBranchTest, LiteralComparisonsDecide) {
    using enum StaticBranch;
    struct Case {
        std::string_view text;
        std::vector<StaticBranch> expected;
    };
    const Case cases[] = {
        {"A = 1", {Active}},
        {"ifeq (a,b)\n.RECIPEPREFIX = >\nA = 1\nendif\nB = 1", {Active, Inactive, Inactive, Inactive, Active}},
        {"ifdef X\n.RECIPEPREFIX = >\nA = 1\nendif\nB = 1", {Active, Unknown, Unknown, Unknown, Active}},
        {"ifeq (a,a)\nA = 1\nelse\nB = 1\nendif", {Active, Active, Active, Inactive, Inactive}},
        {"ifeq (a,a)\nelse ifeq (b,b)\nendif", {Active, Inactive, Inactive}},
        {"ifeq (a,a)\nelse\nendif", {Active, Active, Inactive}},
        {"ifeq (a,b)\nelse ifeq (b,b)\nA = 1\nelse\nB = 1\nendif", {Active, Active, Active, Active, Inactive, Inactive}},
        {"ifdef X\nelse ifeq (a,b)\nA = 1\nendif", {Active, Active, Inactive, Inactive}},
        {"ifeq (a,b)\nifeq (c,c)\nA = 1\nelse\nB = 1\nendif\nendif", {Active, Inactive, Inactive, Inactive, Inactive, Inactive, Inactive}},
        {"ifdef X\nifeq (c,c)\nelse\nendif\nendif", {Active, Unknown, Unknown, Inactive, Unknown}},
        {"else\nendif\nA = 1", {Active, Active, Active}},  // stray else and endif
        // Lines that only look like conditionals push nothing.
        {"ifeq = 1\nA = 1", {Active, Active}},
        {"all:\n\tifeq (a,b)\nA = 1", {Active, Active, Active}},
    };
    for (const Case& c : cases) EXPECT_EQ(branches(c.text), c.expected) << c.text;
}

// Each piece adds ' b' once joined, so the joined text is 5 + 2 × pieces bytes over pieces + 1
// physical lines and is still one Assignment.
TEST(LineSizeTest, VeryLongContinuedLineIsJoined) {
    std::string text = "X = a";
    const std::size_t pieces = 200000;
    text.reserve(pieces * 6);
    for (std::size_t k = 0; k < pieces; ++k) text += " \\\n b";
    Lines lines = parse_lines(text);
    ASSERT_EQ(lines.logical.size(), 1u);
    EXPECT_EQ(lines.logical[0].end_line, pieces + 1);
    EXPECT_EQ(lines.logical[0].text.size(), 5 + 2 * pieces);
    EXPECT_EQ(lines.logical[0].kind.kind, LineKind::Assignment);
}

// The logical lines are depth ifdefs, then ifeq, A = 1, endif and B = 1, then depth endifs and C =
// 1, which makes 2 × depth + 5. Index depth + 1 is A = 1, Inactive under the false ifeq, and depth
// + 3 is B = 1, Unknown under the ifdefs.
TEST(LineSizeTest, DeeplyNestedConditionalsKeepTheirBranches) {
    const std::size_t depth = 100000;
    std::string text;
    for (std::size_t k = 0; k < depth; ++k) text += "ifdef X\n";
    text += "ifeq (a,b)\nA = 1\nendif\nB = 1\n";
    for (std::size_t k = 0; k < depth; ++k) text += "endif\n";
    text += "C = 1\n";
    Lines lines = parse_lines(text);
    ASSERT_EQ(lines.logical.size(), 2 * depth + 5);
    EXPECT_EQ(lines.logical[depth + 1].branch, StaticBranch::Inactive);
    EXPECT_EQ(lines.logical[depth + 3].branch, StaticBranch::Unknown);
    EXPECT_EQ(lines.logical.back().branch, StaticBranch::Active);
}

// The two bytes after the letters form one character, so the content ends at column before + 2:
// before letters, one character, then one past it.
TEST(LineSizeTest, ACharacterOfSeveralBytesFarIntoTheTextCountsOnce) {
    // Far past the first run of bytes that the text is measured in.
    for (const std::size_t before : {254u, 255u, 300u, 600u}) {
        const std::string text = std::string(before, 'a') + "\xC3\xA9\nb";
        std::vector<PhysicalLine> lines = split_physical_lines(text);
        ASSERT_EQ(lines.size(), 2u) << before;
        EXPECT_EQ(lines[0].content_end_column, before + 2) << before;
    }
}

// The backslash count is checked over a line of a mebibyte, and its one-byte characters put the
// first line's content end at column 2^20 + 1.
TEST(LineSizeTest, LongSingleLineOfBackslashes) {
    std::string text(1 << 20, '\\');
    text += "\nA = 1";
    Lines lines = parse_lines(text);
    // An even number of backslashes ends the line.
    ASSERT_EQ(lines.logical.size(), 2u);
    EXPECT_EQ(lines.logical[1].text, "A = 1");
    EXPECT_EQ(lines.physical[0].content_end_column, (1u << 20) + 1);
}

}  // namespace
}  // namespace oxle::syntax
