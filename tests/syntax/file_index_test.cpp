/*
 * Tests the per-file index: variable references found in text with their line, column, kind and
 * context; the LineStarts offset-to-position map; and the whole-file index of references, targets,
 * variables, include words and conditional blocks built from parse_makefile output. Reference
 * extraction is checked three ways: fixed tables, agreement with a slow recursive walker on random
 * texts, and inputs large enough that a quadratic walk would stall. The last test checks that
 * file_index is built once per ParsedFile and shared by concurrent callers.
 */
#include "syntax/file_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "base/white_space.h"
#include "syntax/parsed_file.h"
#include "syntax/reference_scan.h"

namespace oxle::syntax {

// Readable failure messages.
void PrintTo(const VariableReference& r, std::ostream* os) {
    *os << "{'" << r.name << "' at " << r.line << ':' << r.column << ", kind " << int(r.kind) << ", context "
        << int(r.context) << '}';
}

void PrintTo(const PrerequisiteRef& p, std::ostream* os) {
    *os << "{'" << p.name << "' at " << p.line << ':' << p.column << (p.order_only ? ", order-only" : "") << '}';
}

void PrintTo(const IncludeReference& i, std::ostream* os) {
    *os << "{'" << i.path << "' at " << i.line << ':' << i.column << (i.optional ? ", optional" : "")
        << (i.pattern ? ", pattern" : "") << '}';
}

namespace {

using RK = ReferenceKind;
using RC = ReferenceContext;

// Positions are a 1-based line and a 1-based character column of the reference's "$". Kind and
// context default to Plain and Other.
VariableReference ref(std::string name, std::size_t line, std::size_t column, RK kind = RK::Plain,
                      RC context = RC::Other) {
    return {std::move(name), line, column, kind, context};
}

// The whole text is walked from file offset 0 at depth 0. LineStarts is built over the same text,
// so every offset maps back into it.
std::vector<VariableReference> extract(std::string_view text) {
    LineStarts starts(text);
    std::vector<VariableReference> out;
    extract_variable_references(text, 0, RC::Other, starts, 0, out);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Walking one text

struct ExtractCase {
    std::string text;
    std::vector<VariableReference> expected;
};

void PrintTo(const ExtractCase& c, std::ostream* os) { *os << '\'' << c.text << '\''; }

class Extraction : public testing::TestWithParam<ExtractCase> {};

TEST_P(Extraction, FindsReferencesAtTheirDollar) { EXPECT_EQ(extract(GetParam().text), GetParam().expected); }

// In "$$$(FOO)" the first pair is an escaped dollar and the reference starts at the third "$",
// column 3. An unterminated opener is skipped without swallowing what follows, so "$(A $(B)" still
// yields B at column 5. A mismatched closer, as in "$(FOO}", closes nothing.
INSTANTIATE_TEST_SUITE_P(
    EscapesAndUnterminated, Extraction,
    testing::Values(ExtractCase{"$$(FOO)", {}}, ExtractCase{"$$$(FOO)", {ref("FOO", 1, 3)}},
                    ExtractCase{"$(FOO", {}}, ExtractCase{"$(A $(B)", {ref("B", 1, 5)}},
                    ExtractCase{"$(FOO}", {}}, ExtractCase{"${FOO)", {}},
                    ExtractCase{"$(subst (,x,y)", {}},  // the "(" inside a call opens a level
                    ExtractCase{"a$", {}}, ExtractCase{"$", {}}, ExtractCase{"", {}}));

// A name is the trimmed text before any ":". If the first word is a make function, only that word
// is kept, as a FunctionCall. Any "$" inside makes the whole trimmed text a Computed name, and the
// inner references follow it. Automatic names are one of @%<?^+|*, optionally followed by D or F.
// An unbracketed "$" takes one whole character as the name, even a space, newline or "é". Empty
// names produce nothing.
INSTANTIATE_TEST_SUITE_P(
    NamesAndKinds, Extraction,
    testing::Values(
        ExtractCase{"$(SRCS:.c=.o)", {ref("SRCS", 1, 1)}}, ExtractCase{"$( SRCS )", {ref("SRCS", 1, 1)}},
        ExtractCase{"${\tFOO :a=b}", {ref("FOO", 1, 1)}},
        ExtractCase{"$(patsubst %.c,%.o,$(SRCS))", {ref("patsubst", 1, 1, RK::FunctionCall), ref("SRCS", 1, 20)}},
        ExtractCase{"$(subst,a,b)", {ref("subst", 1, 1, RK::FunctionCall)}},
        ExtractCase{"$(info)", {ref("info", 1, 1, RK::FunctionCall)}},
        ExtractCase{"$( filter-out a,b)", {ref("filter-out", 1, 1, RK::FunctionCall)}},
        ExtractCase{"$(info\u00A0x)", {ref("info", 1, 1, RK::FunctionCall)}},
        ExtractCase{"$(findstrings x)", {ref("findstrings x", 1, 1)}},
        ExtractCase{"$(foo (x)", {ref("foo (x", 1, 1)}},
        ExtractCase{"$(FOO_$(BAR))", {ref("FOO_$(BAR)", 1, 1, RK::Computed), ref("BAR", 1, 7)}},
        ExtractCase{"$( $(A)B )", {ref("$(A)B ", 1, 1, RK::Computed), ref("A", 1, 4)}},
        ExtractCase{"$(a ${b)", {ref("a ${b", 1, 1, RK::Computed)}},
        ExtractCase{"$(call f,$(x))", {ref("call", 1, 1, RK::FunctionCall), ref("x", 1, 10)}},
        ExtractCase{"$@", {ref("@", 1, 1, RK::Automatic)}}, ExtractCase{"$(@)", {ref("@", 1, 1, RK::Automatic)}},
        ExtractCase{"$(@D)", {ref("@D", 1, 1, RK::Automatic)}},
        ExtractCase{"${<F}", {ref("<F", 1, 1, RK::Automatic)}},
        ExtractCase{"$( *D )", {ref("*D", 1, 1, RK::Automatic)}},
        ExtractCase{"$(@X)", {ref("@X", 1, 1)}}, ExtractCase{"$(@DD)", {ref("@DD", 1, 1)}},
        ExtractCase{"$(D)", {ref("D", 1, 1)}}, ExtractCase{"$x", {ref("x", 1, 1)}},
        ExtractCase{"$@$%$<$?$^$+$|$*",
                    {ref("@", 1, 1, RK::Automatic), ref("%", 1, 3, RK::Automatic), ref("<", 1, 5, RK::Automatic),
                     ref("?", 1, 7, RK::Automatic), ref("^", 1, 9, RK::Automatic), ref("+", 1, 11, RK::Automatic),
                     ref("|", 1, 13, RK::Automatic), ref("*", 1, 15, RK::Automatic)}},
        ExtractCase{"$ x", {ref(" ", 1, 1)}}, ExtractCase{"a$\nb", {ref("\n", 1, 2)}},
        ExtractCase{"a$\r\nb", {ref("\r", 1, 2)}}, ExtractCase{"$é", {ref("é", 1, 1)}},
        ExtractCase{"${ }", {}}, ExtractCase{"$(:x)", {}}, ExtractCase{"$()", {}}));

// Columns count characters. "é" and "ü" are one column each, so X sits at column 2 and Y at column
// 9.
INSTANTIATE_TEST_SUITE_P(
    Positions, Extraction,
    testing::Values(ExtractCase{"é$(X) ü $(Y)", {ref("X", 1, 2), ref("Y", 1, 9)}},
                    ExtractCase{"A = $(X)\n\tB $(Y)", {ref("X", 1, 5), ref("Y", 2, 4)}},
                    ExtractCase{"$(A \\\n  $(B))", {ref("A \\\n  $(B)", 1, 1, RK::Computed), ref("B", 2, 3)}},
                    ExtractCase{"$(x)$(y)\n\n$z", {ref("x", 1, 1), ref("y", 1, 5), ref("z", 3, 1)}}));

// The walk of one piece is handed the piece's file offset, the context and a depth to start at.
TEST(Extraction, PieceOffsetContextAndStartingDepth) {
    const std::string text = "X = 1\nY = $(A) $(B)\n";
    LineStarts starts(text);
    std::vector<VariableReference> out;
    extract_variable_references(std::string_view(text).substr(6), 6, RC::Assignment, starts, 0, out);
    EXPECT_EQ(out, (std::vector{ref("A", 2, 5, RK::Plain, RC::Assignment), ref("B", 2, 10, RK::Plain, RC::Assignment)}));

    // Starting at depth 64, a reference is still indexed but not what is nested inside it.
    out.clear();
    extract_variable_references("$(F$(G))", 0, RC::Rule, starts, 64, out);
    EXPECT_EQ(out, std::vector{ref("F$(G)", 1, 1, RK::Computed, RC::Rule)});
}

// "$($(...$(x)...))" with `levels` openers.
std::string nested(std::size_t levels) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += "$(";
    text += 'x';
    text.append(levels, ')');
    return text;
}

// Openers at depths 0 through 64 are all indexed, and depth 64 lands on column 2*64+1 = 129. With
// 65 levels that opener is "$(x)", named x. With 66 levels it is "$($(x))", a Computed name "$(x)"
// whose inside is never walked, so the count stays 65.
TEST(Extraction, NestingBelowSixtyFourBracketsIsNotIndexed) {
    const std::vector<VariableReference> all = extract(nested(65));
    ASSERT_EQ(all.size(), 65u);
    EXPECT_EQ(all.front().kind, RK::Computed);
    EXPECT_EQ(all.back(), ref("x", 1, 129));

    const std::vector<VariableReference> cut = extract(nested(66));
    ASSERT_EQ(cut.size(), 65u);
    EXPECT_EQ(cut.back().kind, RK::Computed);
    EXPECT_EQ(cut.back().column, 129u);
    EXPECT_EQ(cut.back().name, "$(x)");
}

// ---------------------------------------------------------------------------------------------
// The walk against a word-for-word rendering of the rules, which asks the scanner for every
// closer and descends by recursion, on many small random texts.

struct Found {
    std::size_t offset;
    std::string name;
    RK kind;
};

bool automatic_char(char c) { return std::string_view("@%<?^+|*").find(c) != std::string_view::npos; }

// This is a reference model with no tricks. It takes each "$" in turn, skips "$$", and gives an
// unbracketed "$" one UTF-8 character as its name, clamped to the end of the text. For brackets it
// asks find_reference_end for the closer. An unterminated opener skips just its two bytes, so
// later openers are still examined.
void walk_literally(std::string_view text, std::size_t base, std::size_t depth, std::vector<Found>& out) {
    std::size_t i = 0;
    while ((i = text.find('$', i)) != std::string_view::npos && i + 1 < text.size()) {
        const char c = text[i + 1];
        if (c == '$') {
            i += 2;
            continue;
        }
        if (c != '(' && c != '{') {
            const std::size_t length =
                std::min(utf8::sequence_length(static_cast<unsigned char>(c)), text.size() - i - 1);
            const std::string name(text.substr(i + 1, length));
            out.push_back({base + i, name, name.size() == 1 && automatic_char(c) ? RK::Automatic : RK::Plain});
            i += 1 + length;
            continue;
        }
        const std::optional<std::size_t> end = find_reference_end(text, i + 2, c);
        if (!end) {
            i += 2;
            continue;
        }
        const std::string_view inner = text.substr(i + 2, *end - i - 2);
        const std::string_view t = trim_start(inner);
        std::size_t word_end = 0;
        while (word_end < t.size() && t[word_end] != ',' && white_space_length_at(t, word_end) == 0) {
            word_end += utf8::sequence_length(static_cast<unsigned char>(t[word_end]));
        }
        const std::string_view word = t.substr(0, word_end);
        // Classification goes in this order: a function name as the first word, then any "$" for a
        // Computed name, then the trimmed text before ":" when it is non-empty.
        if (is_make_function_name(word)) {
            out.push_back({base + i, std::string(word), RK::FunctionCall});
        } else if (t.find('$') != std::string_view::npos) {
            out.push_back({base + i, std::string(t), RK::Computed});
        } else if (const std::string_view name = trim(t.substr(0, t.find(':'))); !name.empty()) {
            const bool automatic =
                automatic_char(name[0]) && (name.size() == 1 || (name.size() == 2 && (name[1] == 'D' || name[1] == 'F')));
            out.push_back({base + i, std::string(name), automatic ? RK::Automatic : RK::Plain});
        }
        // Recursing only below depth 64 mirrors the cut-off the tests above pin down.
        if (depth < 64) walk_literally(inner, base + i + 2, depth + 1, out);
        i = *end + 1;
    }
}

// Each position is found by counting from the start of the text. That costs time quadratic in the
// text's length, which is fine for these short texts. The sort puts the results in
// line-then-column order for comparison.
std::vector<VariableReference> literal_references(std::string_view text) {
    std::vector<Found> found;
    walk_literally(text, 0, 0, found);
    std::vector<VariableReference> result;
    for (const Found& f : found) {
        const std::string_view before = text.substr(0, f.offset);
        const std::size_t last_break = before.rfind('\n');
        const std::size_t from = last_break == std::string_view::npos ? 0 : last_break + 1;
        const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        result.push_back(ref(f.name, line, 1 + utf8::char_count(text.substr(from, f.offset - from)), f.kind));
    }
    std::stable_sort(result.begin(), result.end(), [](const VariableReference& a, const VariableReference& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return result;
}

// Each text is 1 to 40 tokens drawn from a list weighted toward "$" and brackets. The fixed seed
// makes every run draw the same 20000 texts. ASSERT stops at the first disagreement and prints the
// text.
TEST(Extraction, AgreesWithTheLiteralRulesOnRandomTexts) {
    const std::vector<std::string> tokens = {"$", "$", "$", "(", "(", ")", ")", "{", "}", ":", ",", " ", "\t",
                                             "a", "@", "D", "info", "subst", "if ", "$$", "é", "\n", "\u00A0"};
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
    std::uniform_int_distribution<std::size_t> length(1, 40);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n) text += tokens[pick(random)];
        ASSERT_EQ(extract(text), literal_references(text)) << "text: '" << text << "'";
    }
}

// ---------------------------------------------------------------------------------------------
// Hostile texts: each of these is quadratic (or worse) when every "$(" searches to the end of
// the line or every position counts characters from the start of its line.

TEST(Extraction, ManyUnterminatedOpenersStayLinear) {
    // None of the 200000 openers closes, so nothing is found.
    std::string openers;
    for (int i = 0; i < 200000; ++i) openers += "$(";
    EXPECT_TRUE(extract(openers).empty());

    std::string open_words;
    for (int i = 0; i < 200000; ++i) open_words += "$(a ";
    open_words += ")";
    // The lone ")" closes only the last "$(a ", which starts at byte 4*199999 and so at that
    // column plus 1. The same holds for the 5-byte "${if " units below.
    EXPECT_EQ(extract(open_words), std::vector{ref("a", 1, 4 * 199999 + 1)});

    std::string open_calls;
    for (int i = 0; i < 200000; ++i) open_calls += "${if ";
    open_calls += "}";
    EXPECT_EQ(extract(open_calls), std::vector{ref("if", 1, 5 * 199999 + 1, RK::FunctionCall)});
}

TEST(Extraction, LongLineWithManyReferencesStaysLinear) {
    std::string line;
    // The last reference's column is 5*249999+1. That only holds if columns count characters, not
    // bytes.
    for (int i = 0; i < 250000; ++i) line += "$(Aé)";  // 6 bytes, 5 characters each
    const std::vector<VariableReference> found = extract(line);
    ASSERT_EQ(found.size(), 250000u);
    EXPECT_EQ(found.back(), ref("Aé", 1, 5 * 249999 + 1));
}

TEST(Extraction, DeeplyNestedReferencesStayLinear) {
    // The depth cut-off keeps 65 references out of 100000 levels, the deepest at column 129.
    const std::vector<VariableReference> found = extract(nested(100000));
    ASSERT_EQ(found.size(), 65u);
    EXPECT_EQ(found[64].column, 129u);
}

// ---------------------------------------------------------------------------------------------
// Line starts

TEST(LineStarts, PositionsInAnyOrder) {
    const std::string text = "ab\né€x\n\nlast";
    LineStarts starts(text);
    EXPECT_EQ(starts.position(0), (SourcePos{0, 1, 1}));
    EXPECT_EQ(starts.position(2), (SourcePos{2, 1, 3}));
    EXPECT_EQ(starts.position(8), (SourcePos{8, 2, 3}));  // after "é€", five bytes
    EXPECT_EQ(starts.position(3), (SourcePos{3, 2, 1}));  // backwards
    // Queries need not be in order: offsets jump back and forth through the text.
    EXPECT_EQ(starts.position(11), (SourcePos{11, 4, 1}));
    EXPECT_EQ(starts.position(10), (SourcePos{10, 3, 1}));
    // Offset 15 equals the text's size and is accepted: it names the point after "last".
    EXPECT_EQ(starts.position(15), (SourcePos{15, 4, 5}));  // the end of the text
    EXPECT_EQ(starts.position(9), (SourcePos{9, 2, 4}));
}

// ---------------------------------------------------------------------------------------------
// Whole files

const FileIndex& index_of(const ParsedFile& file) { return file_index(file); }

struct FileReferencesCase {
    std::string name;
    std::string text;
    std::vector<VariableReference> expected;
};

void PrintTo(const FileReferencesCase& c, std::ostream* os) { *os << c.name; }

class FileReferences : public testing::TestWithParam<FileReferencesCase> {};

// Each text is parsed first. Only the reference list of the resulting index is compared.
TEST_P(FileReferences, IndexesEveryLineThatCanHoldReferences) {
    const ParsedFile file = parse_makefile(GetParam().text);
    EXPECT_EQ(index_of(file).references, GetParam().expected);
}

// A "#" outside references and escapes ends the text of assignments and of rule heads before ";".
// It does not end recipes, define bodies, or an inline recipe after ";". A "$" before a
// continuation names the backslash. The context follows the line's kind: include, conditional,
// export directive, or Other for a bare function call. A comment line, a blank line and a tab-led
// line before any rule yield nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileReferences,
    testing::Values(
        FileReferencesCase{"AssignmentCommentCut", "A = $(B) # $(C)\n", {ref("B", 1, 5, RK::Plain, RC::Assignment)}},
        FileReferencesCase{"RecipeNotCut",
                           "all:\n\techo $(B) # $(C)\n",
                           {ref("B", 2, 7, RK::Plain, RC::Recipe), ref("C", 2, 14, RK::Plain, RC::Recipe)}},
        FileReferencesCase{"DefineBodyNotCut",
                           "define $(N) # $(M)\n$(B) # $(C)\nendef $(E)\n",
                           {ref("N", 1, 8, RK::Plain, RC::Define), ref("B", 2, 1, RK::Plain, RC::Define),
                            ref("C", 2, 8, RK::Plain, RC::Define)}},
        FileReferencesCase{"RuleWithInlineRecipeBeforeComment",
                           "all: $(D) ; echo $(E) # $(F)\n",
                           {ref("D", 1, 6, RK::Plain, RC::Rule), ref("E", 1, 18, RK::Plain, RC::Rule),
                            ref("F", 1, 25, RK::Plain, RC::Rule)}},
        FileReferencesCase{"RuleCommentBeforeSemicolon", "all: $(D) # ; $(F)\n", {ref("D", 1, 6, RK::Plain, RC::Rule)}},
        FileReferencesCase{"HashInsideReferenceOrEscapedIsNoComment",
                           "A = $(B#) \\# $(C) # $(D)\n",
                           {ref("B#", 1, 5, RK::Plain, RC::Assignment), ref("C", 1, 14, RK::Plain, RC::Assignment)}},
        FileReferencesCase{"ContinuedLine",
                           "A = $(X) \\\n  $(Y)\n",
                           {ref("X", 1, 5, RK::Plain, RC::Assignment), ref("Y", 2, 3, RK::Plain, RC::Assignment)}},
        FileReferencesCase{"DollarBeforeContinuation",
                           "A = x$\\\n  y\n",
                           {ref("\\", 1, 6, RK::Plain, RC::Assignment)}},
        FileReferencesCase{"DollarAtEndOfLines",
                           "all:\n\techo $\n\techo $\r\n\techo $",
                           {ref("\n", 2, 7, RK::Plain, RC::Recipe), ref("\r", 3, 7, RK::Plain, RC::Recipe)}},
        FileReferencesCase{"Contexts",
                           "include $(I)\nifdef $(C)\nexport $(V)\nendif\n$(info $(U))\n",
                           {ref("I", 1, 9, RK::Plain, RC::Include), ref("C", 2, 7, RK::Plain, RC::Conditional),
                            ref("V", 3, 8, RK::Plain, RC::Directive), ref("info", 5, 1, RK::FunctionCall, RC::Other),
                            ref("U", 5, 8, RK::Plain, RC::Other)}},
        FileReferencesCase{"LinesWithoutReferences",
                           "# $(A)\n\n\techo $(B)\nX = 1\n",
                           {}},
        FileReferencesCase{"PatternInclude",
                           "-include $(DIR)/%.d\n",
                           {ref("DIR", 1, 10, RK::Plain, RC::Include)}}),
    [](const testing::TestParamInfo<FileReferencesCase>& info) { return info.param.name; });

TEST(FileIndex, OneMegabyteLogicalLine) {
    std::string text = "X = ";
    for (int i = 0; i < 100000; ++i) text += "$(A) \\\n $(B)";
    text += "\n";
    const ParsedFile file = parse_makefile(text);
    const FileIndex& index = index_of(file);
    ASSERT_EQ(index.references.size(), 200000u);
    EXPECT_EQ(index.references[1], ref("B", 2, 2, RK::Plain, RC::Assignment));
    EXPECT_EQ(index.references.back(), ref("B", 100001, 2, RK::Plain, RC::Assignment));

    std::string one_line = "all:\n\techo";
    for (int i = 0; i < 100000; ++i) one_line += " $(A) $(";
    const ParsedFile unterminated = parse_makefile(one_line);
    const FileIndex& open = index_of(unterminated);
    ASSERT_EQ(open.references.size(), 100000u);
    EXPECT_EQ(open.references.back(), ref("A", 2, 6 + 8 * 99999 + 1, RK::Plain, RC::Recipe));
}

// A name listed only under .PHONY still gets an entry, flagged phony, with no declarations or
// prerequisites.
TEST(FileIndex, PhonyNamesWithoutRulesBecomeTargets) {
    const ParsedFile file = parse_makefile(".PHONY: clean\n");
    const FileIndex& index = index_of(file);
    ASSERT_EQ(index.targets.size(), 1u);
    const TargetEntry& clean = index.targets.at("clean");
    EXPECT_EQ(clean.name, "clean");
    EXPECT_TRUE(clean.phony);
    EXPECT_FALSE(clean.special);
    EXPECT_TRUE(clean.declarations.empty());
    EXPECT_TRUE(clean.prerequisites.empty());
}

// Both targets carry the same declaration and the same prerequisites. Words after "|" are
// order-only. Each prerequisite records the rule's line and column, not its own.
TEST(FileIndex, EveryTargetOfARuleGetsTheWholeRule) {
    const ParsedFile file = parse_makefile("X = 1\n\na b: c | d\n");
    const FileIndex& index = index_of(file);
    ASSERT_EQ(index.targets.size(), 2u);
    for (const char* name : {"a", "b"}) {
        const TargetEntry& entry = index.targets.at(name);
        EXPECT_EQ(entry.name, name);
        EXPECT_EQ(entry.declarations, (std::vector{TargetDeclaration{std::nullopt, 3, 1, 3, false, false, false}}));
        EXPECT_EQ(entry.prerequisites, (std::vector{PrerequisiteRef{"c", 3, 1, false}, PrerequisiteRef{"d", 3, 1, true}}));
        EXPECT_FALSE(entry.phony);
    }
}

TEST(FileIndex, DeclarationsCopyTheirRule) {
    const ParsedFile file = parse_makefile(
        ".PHONY: all\n"
        "all: x\n"
        "  all:: y | z\n"
        "\techo\n"
        "objs: %.o: %.c ; cc\n"
        "p q &: r\n"
        "ifeq (a,b)\n"
        "all: w\n"
        "endif\n"
        ".SUFFIXES:\n"
        "all: ; \n");
    const FileIndex& index = index_of(file);
    const TargetEntry& all = index.targets.at("all");
    EXPECT_TRUE(all.phony);
    EXPECT_FALSE(all.special);
    EXPECT_EQ(all.declarations, (std::vector{TargetDeclaration{std::nullopt, 2, 1, 2, false, false, false},
                                             TargetDeclaration{std::nullopt, 3, 3, 4, true, false, true},
                                             TargetDeclaration{std::nullopt, 8, 1, 8, false, false, false},
                                             TargetDeclaration{std::nullopt, 11, 1, 11, false, false, false}}));
    EXPECT_EQ(all.prerequisites, (std::vector{PrerequisiteRef{"x", 2, 1, false}, PrerequisiteRef{"y", 3, 3, false},
                                              PrerequisiteRef{"z", 3, 3, true}, PrerequisiteRef{"w", 8, 1, false}}));
    EXPECT_EQ(index.targets.at("objs").declarations,
              (std::vector{TargetDeclaration{"%.o", 5, 1, 5, false, false, true}}));
    EXPECT_EQ(index.targets.at("objs").prerequisites, (std::vector{PrerequisiteRef{"%.c", 5, 1, false}}));
    EXPECT_EQ(index.targets.at("q").declarations,
              (std::vector{TargetDeclaration{std::nullopt, 6, 1, 6, false, true, false}}));
    EXPECT_TRUE(index.targets.at(".SUFFIXES").special);
    EXPECT_FALSE(index.targets.contains(".PHONY"));
    std::vector<std::string> names;
    // Names come back sorted, so the map iterates in name order.
    for (const auto& [name, entry] : index.targets) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{".SUFFIXES", "all", "objs", "p", "q"}));
}

TEST(FileIndex, VariablesListEveryAssignmentWhateverItsBranch) {
    const ParsedFile file = parse_makefile(
        "ifeq (a,b)\n"
        "X = 1\n"
        "endif\n"
        "  X := 2 \\\n"
        "    3\n"
        "t: X += 4\n"
        "define X ?=\n"
        "body\n"
        "endef\n"
        "B != echo\n");
    const FileIndex& index = index_of(file);
    ASSERT_EQ(index.variables.size(), 2u);
    const VariableEntry& x = index.variables.at("X");
    EXPECT_EQ(x.name, "X");
    EXPECT_EQ(x.definitions, (std::vector{VariableDefinition{std::nullopt, 2, 1, 2, AssignOp::Recursive},
                                          VariableDefinition{std::nullopt, 4, 3, 5, AssignOp::Simple},
                                          VariableDefinition{std::vector<std::string>{"t"}, 6, 1, 6, AssignOp::Append},
                                          VariableDefinition{std::nullopt, 7, 1, 9, AssignOp::Conditional}}));
    EXPECT_EQ(index.variables.at("B").definitions,
              (std::vector{VariableDefinition{std::nullopt, 10, 1, 10, AssignOp::Shell}}));
}

// Each word becomes its own entry, positioned at the directive's line and column. Entries from
// "-include" and "sinclude" are optional. A word holding a reference or "%" is flagged as a
// pattern.
TEST(FileIndex, IncludeWords) {
    const ParsedFile file = parse_makefile("include a.mk $(B).mk\n\n-include $(DIR)/%.d\nsinclude %.x\ninclude c\n");
    EXPECT_EQ(index_of(file).include_refs,
              (std::vector{IncludeReference{"a.mk", 1, 1, false, false}, IncludeReference{"$(B).mk", 1, 1, false, true},
                           IncludeReference{"$(DIR)/%.d", 3, 1, true, true}, IncludeReference{"%.x", 4, 1, true, true},
                           IncludeReference{"c", 5, 1, false, false}}));
}

TEST(FileIndex, CopiesTheConditionalIndex) {
    const ParsedFile file = parse_makefile("ifdef A\nelse ifdef B\nelse\nelse\nendif\nendif\nifdef C\n");
    const FileIndex& index = index_of(file);
    const ConditionalIndex& conditionals = conditional_index(file);
    EXPECT_EQ(index.conditional_blocks, conditionals.blocks);
    EXPECT_EQ(index.conditional_issues, conditionals.issues);
    EXPECT_EQ(index.conditional_blocks.size(), 1u);
    EXPECT_EQ(index.conditional_issues.size(), 3u);
}

// Empty text must give exactly a default-constructed index.
TEST(FileIndex, EmptyText) {
    const ParsedFile file = parse_makefile("");
    EXPECT_EQ(index_of(file), FileIndex{});
}

// As with the conditional index, the threads join before the checks. The three references are B, A
// and the automatic @.
TEST(FileIndex, ConcurrentCallersShareOneIndex) {
    const ParsedFile file = parse_makefile("A = $(B)\nall: $(A)\n\techo $@\n");
    std::vector<const FileIndex*> seen(8, nullptr);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&, i] { seen[i] = &file_index(file); });
        }
    }
    for (const FileIndex* index : seen) EXPECT_EQ(index, seen[0]);
    EXPECT_EQ(&file_index(file), seen[0]);
    EXPECT_EQ(seen[0]->references.size(), 3u);
    EXPECT_EQ(*seen[0], build_file_index(file));
}

}  // namespace
}  // namespace oxle::syntax
