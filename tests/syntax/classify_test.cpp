/*
 * Pins down the line-level text rules of the makefile syntax layer with table-driven tests. They
 * cover how directive arguments and leading columns are read, how a logical line is classified,
 * where assignment operators and rule separators fall, how text splits into words, how directive
 * words and modifiers are walked, and how ifeq/ifneq conditions are parsed and judged without
 * expanding anything. Each table feeds one function row by row and streams the input text into the
 * failure message, so a failing row names itself. The last two tests push ifs, elses and endifs
 * onto a vector of StaticConditionFrame values in the order a file would present them.
 */
#include "syntax/classify.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oxle::syntax {
namespace {

using Strings = std::vector<std::string>;

// directive_arguments drops only the first word, trims the rest and cuts it at the first "#"
// outside a reference. "else ifeq (a,b)" keeps "ifeq (a,b)" because only "else" is dropped. "
// ifdef  X  # c" gives "X" because the spaces before the comment are trimmed too. Empty text and a
// bare keyword both give an empty result.
TEST(DirectiveArgumentsTest, TakesTheTextAfterTheFirstWordWithoutComment) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    const Case cases[] = {
        {"  ifdef  X  # c", "X"},
        {"ifeq (a,b) # c", "(a,b)"},
        {"else ifeq (a,b)", "ifeq (a,b)"},
        {"endif", ""},
        {"", ""},
        {"ifeq\t(a,$(b # c)) # d", "(a,$(b # c))"},  // "#" inside a reference is no comment
        {"ifdef\xE3\x80\x80X", "X"},                   // U+3000 ends the first word
    };
    for (const Case& c : cases) EXPECT_EQ(directive_arguments(c.text), c.expected) << c.text;
}

// Columns are 1-based and count characters, not bytes. Empty text gives 1, three spaces give 4,
// and a tab counts as one column, so "\tx" gives 2.
TEST(FirstContentColumnTest, CountsLeadingWhitespaceCharacters) {
    EXPECT_EQ(first_content_column(""), 1u);
    EXPECT_EQ(first_content_column("   "), 4u);
    EXPECT_EQ(first_content_column("\tx"), 2u);
    EXPECT_EQ(first_content_column("\xE3\x80\x80 x"), 3u);  // a 3-byte space is one column
}

// A doubled "$" is an escape and a "$" at the very end has nothing to name. So "$$x" and "a$" are
// false. In "$$$(a)" the pair is consumed and "$(" still follows, so the result is true. "${b}"
// shows that braces open a reference as parentheses do.
TEST(ContainsVariableReferenceTest, IgnoresDoubledAndFinalDollars) {
    struct Case {
        std::string_view text;
        bool expected;
    };
    const Case cases[] = {
        {"$$x", false}, {"a$", false}, {"", false},     {"plain", false},
        {"$x", true},   {"$(a)", true}, {"$$$(a)", true}, {"a $$ ${b}", true},
    };
    for (const Case& c : cases) EXPECT_EQ(contains_variable_reference(c.text), c.expected) << c.text;
}

// The match is whole-word and case-sensitive. Because "ifeq(" gives nullopt, a caller must split
// the keyword off before asking.
TEST(ConditionalKeywordTest, MatchesTheSixKeywordsExactly) {
    EXPECT_EQ(conditional_keyword("ifdef"), ConditionalKind::Ifdef);
    EXPECT_EQ(conditional_keyword("ifndef"), ConditionalKind::Ifndef);
    EXPECT_EQ(conditional_keyword("ifeq"), ConditionalKind::Ifeq);
    EXPECT_EQ(conditional_keyword("ifneq"), ConditionalKind::Ifneq);
    EXPECT_EQ(conditional_keyword("else"), ConditionalKind::Else);
    EXPECT_EQ(conditional_keyword("endif"), ConditionalKind::Endif);
    EXPECT_EQ(conditional_keyword("IFEQ"), std::nullopt);
    EXPECT_EQ(conditional_keyword("ifeq("), std::nullopt);
    EXPECT_EQ(conditional_keyword(""), std::nullopt);
}

// With PhysicalClass::Other the text alone decides the kind. The detail byte is 1 only for the
// optional include forms ("-include", "sinclude"). For conditionals it carries the
// ConditionalKind, and it is 0 everywhere else.
TEST(ClassifyLogicalLineTest, ClassifiesByText) {
    struct Case {
        std::string_view text;
        LineKindDetail expected;
    };
    // Conditional rows store the keyword's ConditionalKind narrowed to the detail byte, so the
    // expected value is built the same way here.
    auto conditional = [](ConditionalKind kind) {
        return LineKindDetail{LineKind::Conditional, static_cast<std::uint8_t>(kind)};
    };
    // "t: x = 1" is a Rule because its colon comes before the "=". "a b = c" is Unrecognized
    // because the name holds bare whitespace. "ifeq = 1" assigns a variable named ifeq. In "foo #
    // bar = 1" the comment hides the operator. A bare "export" is a Directive, while a bare
    // "override" or "private" is not. "-load" stays a Directive and, unlike "-include", keeps
    // detail 0.
    const Case cases[] = {
        {"x := 1", {LineKind::Assignment, 0}},
        {"t: x = 1", {LineKind::Rule, 0}},
        {"a b = c", {LineKind::Unrecognized, 0}},
        {"export X", {LineKind::Directive, 0}},
        {"export", {LineKind::Directive, 0}},
        {"unexport A B", {LineKind::Directive, 0}},
        {"override", {LineKind::Unrecognized, 0}},
        {"private", {LineKind::Unrecognized, 0}},
        {"include a.mk", {LineKind::Include, 0}},
        {"-include a.mk", {LineKind::Include, 1}},
        {"sinclude a.mk", {LineKind::Include, 1}},
        {"ifeq (a,b)", conditional(ConditionalKind::Ifeq)},
        {"  else ifdef X", conditional(ConditionalKind::Else)},
        {"endif # done", conditional(ConditionalKind::Endif)},
        {"ifeq = 1", {LineKind::Assignment, 0}},
        {"vpath %.c src", {LineKind::Directive, 0}},
        {"load x.so", {LineKind::Directive, 0}},
        {"-load x.so", {LineKind::Directive, 0}},
        {"undefine X", {LineKind::Directive, 0}},
        {"override define X", {LineKind::Define, 0}},
        {"endef", {LineKind::Endef, 0}},
        {"foo # bar = 1", {LineKind::Unrecognized, 0}},
        {"$(x) = 1", {LineKind::Assignment, 0}},
        {"x$(a b) = 1", {LineKind::Assignment, 0}},
        {"# x", {LineKind::Unrecognized, 0}},
        {"   ", {LineKind::Blank, 0}},
        {"a b: c", {LineKind::Rule, 0}},
        {"a:=b", {LineKind::Assignment, 0}},
        // As GNU make reads export lines: "unexport" is no assignment modifier, and an export or
        // unexport line that assigns nothing lists names, colons and all.
        {"unexport W=4", {LineKind::Directive, 0}},
        {"unexport W := 4", {LineKind::Directive, 0}},
        {"unexport override W=4", {LineKind::Directive, 0}},
        {"unexport export W=4", {LineKind::Directive, 0}},
        {"export unexport W=4", {LineKind::Directive, 0}},
        {"export X Y=1", {LineKind::Directive, 0}},
        {"export a: b", {LineKind::Directive, 0}},
        {"unexport a:b", {LineKind::Directive, 0}},
        {"override unexport W=4", {LineKind::Unrecognized, 0}},
        {"private unexport W=4", {LineKind::Unrecognized, 0}},
        {"export override W=4", {LineKind::Assignment, 0}},
        {"private export W=4", {LineKind::Assignment, 0}},
        {"override export W=4", {LineKind::Assignment, 0}},
        {"unexport = 1", {LineKind::Assignment, 0}},  // a variable named "unexport"
        {"export unexport = 1", {LineKind::Assignment, 0}},
        {"exporter: a", {LineKind::Rule, 0}},
        // Any White_Space character ends the first word.
        {"export\xC2\xA0" "a: b", {LineKind::Directive, 0}},
        {"unexport\xE2\x80\x83" "a:b", {LineKind::Directive, 0}},
        {"export\xC3\xA9: b", {LineKind::Rule, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_logical_line(c.text, PhysicalClass::Other), c.expected) << c.text;
    }
}

// For these six physical classes the line splitter's verdict wins. The same "x := 1" text, which
// would otherwise be an Assignment, comes back as the fixed kind with detail 0.
TEST(ClassifyLogicalLineTest, FixedClassesIgnoreTheText) {
    struct Case {
        PhysicalClass physical_class;
        LineKind expected;
    };
    const Case cases[] = {
        {PhysicalClass::Blank, LineKind::Blank},         {PhysicalClass::Comment, LineKind::Comment},
        {PhysicalClass::Prefixed, LineKind::Recipe},     {PhysicalClass::Define, LineKind::Define},
        {PhysicalClass::DefineBody, LineKind::DefineBody}, {PhysicalClass::Endef, LineKind::Endef},
    };
    for (const Case& c : cases) {
        // The extra parentheses keep the comma inside the braced initializer from splitting the
        // EXPECT_EQ macro's arguments.
        EXPECT_EQ(classify_logical_line("x := 1", c.physical_class), (LineKindDetail{c.expected, 0}));
    }
    // Any other class lets the text decide.
    EXPECT_EQ(classify_logical_line("x := 1", PhysicalClass::Rule).kind, LineKind::Assignment);
}

// The result holds the operator's byte offset and its spelling. "=" inside a reference and a
// backslash-escaped "=" are passed over. In "a\\=b = c" the escaped "=" sits at 2 and the match is
// the "=" at 5. The longest operator starting at a position wins, so "a :::= b" gives ":::=" at 2.
// A colon that ends a rule head does not stop the search, so "t: a = b" still finds "=" at 5.
TEST(FindAssignmentOperatorTest, FindsTheFirstTopLevelOperator) {
    struct Case {
        std::string_view text;
        std::optional<OperatorMatch> expected;
    };
    const Case cases[] = {
        {"a ::= b", OperatorMatch{2, "::="}},
        {"$(a=b) = c", OperatorMatch{7, "="}},
        {"a\\=b = c", OperatorMatch{5, "="}},
        {"a :::= b", OperatorMatch{2, ":::="}},
        {"a := b", OperatorMatch{2, ":="}},
        {"a ?= b", OperatorMatch{2, "?="}},
        {"a += b", OperatorMatch{2, "+="}},
        {"a != b", OperatorMatch{2, "!="}},
        {"t: a = b", OperatorMatch{5, "="}},
        {"a : b", std::nullopt},
        {"$(a=b", std::nullopt},  // nothing after an unterminated reference is top-level
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(find_assignment_operator(c.text), c.expected) << c.text;
}

// This search ignores references and escapes and returns the first byte at which a whole operator
// begins. In "a::::=b", the colons starting at 1 run into a fourth ":" instead of "=", so the
// match is ":::=" at 2.
TEST(FindAnyAssignmentOperatorTest, IsAPlainSubstringSearch) {
    struct Case {
        std::string_view text;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"a ::= b", 2},  {"a:::=b", 1}, {"a::::=b", 2}, {"a += b", 2}, {"a?=b", 1},
        {"$(a=b) = c", 3},  // blind to references
        {"a\\=b", 2},       // and to escapes
        {"==", 0},       {"a : b", std::nullopt},        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(find_any_assignment_operator(c.text), c.expected) << c.text;
}

// After leading modifiers, the name before the operator may hold whitespace only inside a
// reference. "x$(a b) = 1" passes while "x$(a b)y z = 1" fails. An empty name is accepted, so " =
// x" matches at 1. A modifier word right before the operator is the name itself: "export = x"
// matches at 7. "unexport" is no modifier, so "unexport W" is a spaced name and is refused.
TEST(SplitAssignmentTest, RequiresANameWithoutBareWhitespace) {
    struct Case {
        std::string_view text;
        std::optional<OperatorMatch> expected;
    };
    const Case cases[] = {
        {"A = 1", OperatorMatch{2, "="}},
        {"override export A := 1", OperatorMatch{18, ":="}},
        {" = x", OperatorMatch{1, "="}},
        {"export = x", OperatorMatch{7, "="}},
        {"x$(a b) = 1", OperatorMatch{8, "="}},
        {"x${a {b} c} = 1", OperatorMatch{12, "="}},
        {"x$(a b = 1", std::nullopt},  // the unterminated reference hides the operator
        {"a b = c", std::nullopt},
        {"x$(a b)y z = 1", std::nullopt},
        {"export a b = 1", std::nullopt},
        {"unexport W = 1", std::nullopt},
        {"override unexport W = 1", std::nullopt},
        {"unexport = 1", OperatorMatch{9, "="}},
        {"override unexport = 1", OperatorMatch{18, "="}},
        {"no operator", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(split_assignment(c.text), c.expected) << c.text;
}

// Each expectation lists the separator's offset, its length, whether an "&" leads it, and whether
// it is a single or double colon. Colons inside references and escaped colons are skipped: in
// "a\\:b: c" the match is at 4. A drive-letter colon still counts, so "C:/x: y" splits at 1. A
// default RuleSeparator stands for no separator.
TEST(FindRuleSeparatorTest, FindsTheFirstTopLevelSeparator) {
    struct Case {
        std::string_view text;
        RuleSeparator expected;
    };
    const Case cases[] = {
        {"a &: b", {2, 2, true, SeparatorKind::Single}},
        {"a &:: b", {2, 3, true, SeparatorKind::Double}},
        {"a:: b", {1, 2, false, SeparatorKind::Double}},
        {"$(x:a=b): c", {8, 1, false, SeparatorKind::Single}},
        {"a\\:b: c", {4, 1, false, SeparatorKind::Single}},
        {"C:/x: y", {1, 1, false, SeparatorKind::Single}},
        {"a & b", {}},
        {"$(x:a=b", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(find_rule_separator(c.text), c.expected) << c.text;
    EXPECT_FALSE(find_rule_separator("no colon").found());
}

// Words split on whitespace outside references. Backslash escapes are resolved outside references,
// while a reference keeps its text as written. "a\\\\b" in source is a\\b and becomes a\b. A
// backslash with nothing after it stays literal, as in "\\" and "a\\".
TEST(SplitMakeWordsTest, KeepsReferencesWholeAndResolvesEscapes) {
    struct Case {
        std::string_view text;
        Strings expected;
    };
    const Case cases[] = {
        {"a  b\\ c $(x y) \\", {"a", "b c", "$(x y)", "\\"}},
        {"a$(b c", {"a$(b c"}},
        {"", {}},
        {"  \t ", {}},
        {"\\", {"\\"}},
        {"a\\", {"a\\"}},
        {"$$ $x ${a b}c", {"$$", "$x", "${a b}c"}},
        {"a\\\\b", {"a\\b"}},
        {"a\xE3\x80\x80" "b", {"a", "b"}},  // U+3000 separates words
        {"a$", {"a$"}},
        {"\\$(a b)", {"$(a", "b)"}},                 // an escaped "$" opens no reference
        {"$(x\\ y)z w", {"$(x\\ y)z", "w"}},         // a backslash inside a reference stays
        {"\\\xC3\xA9x y", {"\xC3\xA9x", "y"}},         // an escape takes a whole character
        {"\xE0 a b", {"\xE0 a", "b"}},                 // a broken lead byte takes the blank after it
        {"build/long/path\\ name.o", {"build/long/path name.o"}},
    };
    // Every row is checked a second time through append_make_words. It must add after what the
    // vector already holds, so "first" has to survive at the front.
    for (const Case& c : cases) {
        EXPECT_EQ(split_make_words(c.text), c.expected) << c.text;
        Strings appended = {"first"};
        append_make_words(c.text, appended);
        Strings expected = {"first"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(appended, expected) << c.text;
    }
}

// Leading modifiers are passed over and the next word is returned, so "export override X = 1"
// gives "X". When nothing but modifiers is present the first word itself comes back, as "export
// private" shows. Blank text gives nullopt.
TEST(DirectiveWordsTest, FirstDirectiveWordPassesOverModifiers) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> expected;
    };
    const Case cases[] = {
        {"export override X = 1", "X"},
        {"  define  Y", "define"},
        {"export private", "export"},
        {"", std::nullopt},
        {" \t ", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(first_directive_word(c.text), c.expected) << c.text;
}

// Modifiers are skipped only before the keyword. After "define", both "export" and "=" come back
// as ordinary words. A text of only modifiers yields nullopt on the first call and again on every
// later call.
TEST(DirectiveWordsTest, IteratorReturnsKeywordThenEveryWord) {
    DirectiveWordIterator words("override define export X =");
    EXPECT_EQ(next_directive_word(words), "define");
    EXPECT_EQ(next_directive_word(words), "export");  // after the keyword, modifiers are words
    EXPECT_EQ(next_directive_word(words), "X");
    EXPECT_EQ(next_directive_word(words), "=");
    EXPECT_EQ(next_directive_word(words), std::nullopt);

    DirectiveWordIterator only_modifiers("export override");
    EXPECT_EQ(next_directive_word(only_modifiers), std::nullopt);
    EXPECT_EQ(next_directive_word(only_modifiers), std::nullopt);
}

// Only a first word that is exactly "export" or "unexport" counts, after any leading whitespace.
// "override export X" is refused because a modifier comes first.
TEST(DirectiveWordsTest, ExportDirectiveNeedsExportFirst) {
    EXPECT_TRUE(is_export_directive("export X"));
    EXPECT_TRUE(is_export_directive("unexport"));
    EXPECT_TRUE(is_export_directive("  export"));
    EXPECT_FALSE(is_export_directive("exporter"));
    EXPECT_FALSE(is_export_directive("override export X"));
    EXPECT_FALSE(is_export_directive(""));
}

// The text is what follows "else". It must start with an opening keyword as a whole word, and the
// keyword's arguments are trimmed, so "ifndef  X " gives "X". "ifeq(a,b)" fails because no
// whitespace ends the keyword.
TEST(ParseElseConditionTest, AcceptsOnlyOpeningKeywords) {
    EXPECT_EQ(parse_else_condition("ifeq (a,b)"), (ElseCondition{ConditionalKind::Ifeq, "(a,b)"}));
    EXPECT_EQ(parse_else_condition("ifndef  X "), (ElseCondition{ConditionalKind::Ifndef, "X"}));
    EXPECT_EQ(parse_else_condition("ifdef"), (ElseCondition{ConditionalKind::Ifdef, ""}));
    EXPECT_EQ(parse_else_condition(""), std::nullopt);
    EXPECT_EQ(parse_else_condition("else"), std::nullopt);
    EXPECT_EQ(parse_else_condition("endif"), std::nullopt);
    EXPECT_EQ(parse_else_condition("ifeq(a,b)"), std::nullopt);
}

// In the parenthesised form, the single top-level comma splits the arguments and the whitespace
// around that comma is dropped. Whitespace beside the parentheses is kept, so "( a , b )" gives "
// a" and "b ". The quoted form takes exactly two quoted strings in either quote style, with
// nothing after them. In "(a,$(b)" the comma is already found, so the final ")" closes the whole
// text and the second piece is "$(b".
TEST(ParseConditionalArgsTest, ParsesBothForms) {
    struct Case {
        std::string_view text;
        std::optional<ConditionalArgs> expected;
    };
    const Case cases[] = {
        {"(a,b)", ConditionalArgs{"a", "b"}},
        {"( a , b )", ConditionalArgs{" a", "b "}},
        {"(a,b,c)", std::nullopt},
        {"($(x,y),z)", ConditionalArgs{"$(x,y)", "z"}},
        {"'a' 'b'", ConditionalArgs{"a", "b"}},
        {"'a' \"b\"", ConditionalArgs{"a", "b"}},
        {"'a''b'", ConditionalArgs{"a", "b"}},
        {"  \"a b\"  'c' ", ConditionalArgs{"a b", "c"}},
        {"'a' 'b' c", std::nullopt},
        {"(a,b", std::nullopt},
        {"(a)", std::nullopt},
        {"()", std::nullopt},
        {"(,)", ConditionalArgs{"", ""}},
        {"'a'", std::nullopt},
        {"'a' 'b", std::nullopt},
        {"", std::nullopt},
        {"(a,$(b)", ConditionalArgs{"a", "$(b"}},
        {"($(a,b)", std::nullopt},  // an unterminated reference ends the splitting: one piece
    };
    for (const Case& c : cases) EXPECT_EQ(parse_conditional_args(c.text), c.expected) << c.text;
}

// Only ifeq and ifneq with "$"-free, well-formed arguments are decided. Any "$", even an escaped
// "$$", gives Unknown, as do ifdef, ifndef and malformed arguments. No trimming happens here, so
// "( a,a )" compares " a" with "a " and is False.
TEST(EvaluateStaticConditionalTest, JudgesLiteralComparisonsOnly) {
    struct Case {
        ConditionalKind kind;
        std::string_view arguments;
        StaticTruth expected;
    };
    const Case cases[] = {
        {ConditionalKind::Ifeq, "(a,a)", StaticTruth::True},
        {ConditionalKind::Ifeq, "(a,b)", StaticTruth::False},
        {ConditionalKind::Ifneq, "(a,a)", StaticTruth::False},
        {ConditionalKind::Ifneq, "'a' 'b'", StaticTruth::True},
        {ConditionalKind::Ifeq, "($(X),a)", StaticTruth::Unknown},
        {ConditionalKind::Ifeq, "($$,$$)", StaticTruth::Unknown},
        {ConditionalKind::Ifeq, "(a,b,c)", StaticTruth::Unknown},
        {ConditionalKind::Ifdef, "X", StaticTruth::Unknown},
        {ConditionalKind::Ifndef, "X", StaticTruth::Unknown},
        {ConditionalKind::Ifeq, "( a,a )", StaticTruth::False},  // " a" and "a " differ
    };
    for (const Case& c : cases) {
        EXPECT_EQ(evaluate_static_conditional(c.kind, c.arguments), c.expected) << c.arguments;
    }
}

// Each case runs its steps on a fresh stack. After ifeq (a,a), a plain else gets {False, True}:
// the first branch ran, so the else cannot. After ifeq (a,b), the else gets {True, True}. After
// ifdef X nothing is known, so a later branch whose condition is literally true stays {Unknown,
// Unknown}.
TEST(UpdateStaticConditionsTest, FollowsBranchesOfOneBlock) {
    using enum StaticTruth;
    struct Step {
        ConditionalKind kind;
        std::string_view arguments;
    };
    struct Case {
        std::vector<Step> steps;
        StaticConditionFrame expected;
    };
    const Case cases[] = {
        {{{ConditionalKind::Ifeq, "(a,b)"}, {ConditionalKind::Else, ""}}, {True, True}},
        {{{ConditionalKind::Ifeq, "(a,a)"}, {ConditionalKind::Else, "ifeq (b,b)"}}, {False, True}},
        {{{ConditionalKind::Ifdef, "X"}, {ConditionalKind::Else, "ifeq (a,b)"}}, {False, Unknown}},
        {{{ConditionalKind::Ifdef, "X"}, {ConditionalKind::Else, "ifeq (a,a)"}}, {Unknown, Unknown}},
        {{{ConditionalKind::Ifdef, "X"}, {ConditionalKind::Else, ""}}, {Unknown, Unknown}},
        {{{ConditionalKind::Ifeq, "(a,a)"}, {ConditionalKind::Else, ""}}, {False, True}},
        {{{ConditionalKind::Ifeq, "(a,b)"}, {ConditionalKind::Else, "ifeq (c,c)"}}, {True, True}},
        {{{ConditionalKind::Ifeq, "(a,b)"}, {ConditionalKind::Else, "ifdef X"}}, {Unknown, Unknown}},
        {{{ConditionalKind::Ifeq, "(a,b)"}, {ConditionalKind::Else, "ifeq (c,d)"}, {ConditionalKind::Else, ""}},
         {True, True}},
        {{{ConditionalKind::Ifdef, "X"}, {ConditionalKind::Else, "ifeq (a,a)"}, {ConditionalKind::Else, ""}},
         {Unknown, Unknown}},
    };
    for (const Case& c : cases) {
        std::vector<StaticConditionFrame> stack;
        for (const Step& step : c.steps) update_static_conditions(stack, step.kind, step.arguments);
        // An opening keyword pushes one frame and an else rewrites the top one in place, so one
        // block leaves exactly one frame.
        ASSERT_EQ(stack.size(), 1u);
        EXPECT_EQ(stack.back(), c.expected) << c.steps.back().arguments;
    }
}

// An else or endif with nothing open is ignored rather than rejected. An endif pops only the
// innermost frame, leaving the outer ifeq (a,a) frame at {True, True}.
TEST(UpdateStaticConditionsTest, ElseAndEndifOnAnEmptyStackChangeNothing) {
    std::vector<StaticConditionFrame> stack;
    update_static_conditions(stack, ConditionalKind::Endif, "");
    update_static_conditions(stack, ConditionalKind::Else, "");
    EXPECT_TRUE(stack.empty());

    update_static_conditions(stack, ConditionalKind::Ifeq, "(a,a)");
    update_static_conditions(stack, ConditionalKind::Ifdef, "X");
    EXPECT_EQ(stack.size(), 2u);
    update_static_conditions(stack, ConditionalKind::Endif, "");
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack.back(), (StaticConditionFrame{StaticTruth::True, StaticTruth::True}));
}

}  // namespace
}  // namespace oxle::syntax
