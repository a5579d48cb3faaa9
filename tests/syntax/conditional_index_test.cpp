/*
 * Checks how the conditional directives of a parsed makefile are paired into blocks and how faults
 * in that pairing are reported. Most tests run text through parse_makefile, then
 * conditional_index, and compare the result with hand-built ConditionalBlock and ConditionalIssue
 * lists. One suite builds directive records by hand and calls build_conditional_index directly, so
 * the parser's output cannot mask the else-if rule. Further tests cover the line-enclosure
 * queries, very deep nesting, and concurrent callers of conditional_index on one file.
 */
#include "syntax/conditional_index.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "syntax/parsed_file.h"

namespace oxle::syntax {

// Readable failure messages.
void PrintTo(const ConditionalBlock& b, std::ostream* os) {
    *os << "{start " << b.start_line << ", end " << b.end_line << ", kind " << int(b.kind) << ", branches [";
    for (const std::size_t line : b.branch_lines) *os << ' ' << line;
    *os << " ], else " << (b.else_line ? std::to_string(*b.else_line) : "none") << '}';
}

void PrintTo(const ConditionalIssue& i, std::ostream* os) {
    *os << "{line " << i.line << ", column " << i.column << ", kind " << int(i.kind) << '}';
}

namespace {

using Kind = ConditionalKind;
using IssueKind = ConditionalIssueKind;

struct Case {
    std::string name;
    std::string text;
    std::vector<ConditionalBlock> blocks;
    std::vector<ConditionalIssue> issues;
};

// The brace list fills the aggregate in member order (else line, branch lines, start, end, kind).
// This helper takes them in reading order instead, with no branches and no plain else by default.
ConditionalBlock block(std::size_t start, std::size_t end, Kind kind, std::vector<std::size_t> branches = {},
                       std::optional<std::size_t> else_line = std::nullopt) {
    return {else_line, std::move(branches), start, end, kind};
}

// Every issue expected in these tests sits in column 1.
ConditionalIssue issue(std::size_t line, IssueKind kind) { return {line, 1, kind}; }

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ConditionalIndexFromText : public testing::TestWithParam<Case> {};

TEST_P(ConditionalIndexFromText, PairsDirectivesAndReportsFaults) {
    const Case& c = GetParam();
    const ParsedFile file = parse_makefile(c.text);
    // conditional_index hands back a reference, so the parsed file has to outlive every use of the
    // index.
    const ConditionalIndex& index = conditional_index(file);
    EXPECT_EQ(index.blocks, c.blocks);
    EXPECT_EQ(index.issues, c.issues);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConditionalIndexFromText,
    testing::Values(
        Case{"NoConditionals", "A = 1\nall:\n\techo $(A)\n", {}, {}},
        Case{"ElseIfChainWithPlainElse",
             "ifeq (a,b)\nX = 1\nelse ifeq (c,d)\nX = 2\nelse\nX = 3\nendif\n",
             {block(1, 7, Kind::Ifeq, {3, 5}, 5)},
             {}},
        Case{"ElseIfWithoutPlainElse", "ifdef A\nelse ifdef B\nendif\n", {block(1, 3, Kind::Ifdef, {2})}, {}},
        Case{"EveryElseIfKeyword",
             "ifndef A\nelse ifeq (a,b)\nelse ifneq (a,b)\nelse ifdef B\nelse ifndef C\nendif\n",
             {block(1, 6, Kind::Ifndef, {2, 3, 4, 5})},
             {}},
        Case{"ElseFollowedByOtherWordIsPlain", "ifneq (a,b)\nelse foo\nendif\n",
             {block(1, 3, Kind::Ifneq, {2}, 2)},
             {}},
        Case{"ExtraElseLeavesBlockUnchanged", "ifdef A\nelse\nelse\nelse ifeq (x,y)\nendif\n",
             {block(1, 5, Kind::Ifdef, {2}, 2)},
             {issue(3, IssueKind::ExtraElse), issue(4, IssueKind::ExtraElse)}},
        Case{"ElseBeforeAnyIf", "X = 1\nelse\nifdef A\nendif\n",
             {block(3, 4, Kind::Ifdef)},
             {issue(2, IssueKind::UnmatchedElse)}},
        Case{"EndifBeforeAnyIf", "endif\nifdef A\nendif\n",
             {block(2, 3, Kind::Ifdef)},
             {issue(1, IssueKind::UnmatchedEndif)}},
        Case{"EndifClosesInnermost", "ifdef A\nifdef B\nendif\n",
             {block(2, 3, Kind::Ifdef)},
             {issue(1, IssueKind::UnclosedBlock)}},
        Case{"UnclosedOutermostFirst", "ifdef A\nifndef B\nifeq (a,b)\n", {},
             {issue(1, IssueKind::UnclosedBlock), issue(2, IssueKind::UnclosedBlock),
              issue(3, IssueKind::UnclosedBlock)}},
        Case{"UnclosedIssueSortedAmongOthers", "ifdef A\nendif\nendif\nifdef B\nelse\nelse\n",
             {block(1, 2, Kind::Ifdef)},
             {issue(3, IssueKind::UnmatchedEndif), issue(4, IssueKind::UnclosedBlock),
              issue(6, IssueKind::ExtraElse)}},
        Case{"EnclosingBlockListedFirst", "ifdef A\nifeq (a,b)\nendif\nifndef C\nendif\nendif\n",
             {block(1, 6, Kind::Ifdef), block(2, 3, Kind::Ifeq), block(4, 5, Kind::Ifndef)},
             {}},
        Case{"NestedElsesBelongToTheirBlock", "ifdef A\nifdef B\nelse\nendif\nelse\nendif\n",
             {block(1, 6, Kind::Ifdef, {5}, 5), block(2, 4, Kind::Ifdef, {3}, 3)},
             {}},
        Case{"ContinuedEndifEndsOnItsLastLine",
             "ifdef A\nX = 1\n\n\n\n\n\n\nendif \\\n\n",
             {block(1, 10, Kind::Ifdef)},
             {}},
        Case{"StaticallyUntakenBranchesStillPaired", "ifeq (a,b)\nifdef X\nendif\nelse\nendif\n",
             {block(1, 5, Kind::Ifeq, {4}, 4), block(2, 3, Kind::Ifdef)},
             {}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The pairing reads only the directive records; these are made by hand so that the else-if test
// of the first word is pinned down whatever text the parser hands over.
struct ElseTextCase {
    std::string else_text;
    bool else_if;
};

void PrintTo(const ElseTextCase& c, std::ostream* os) { *os << '\'' << c.else_text << '\''; }

class ElseText : public testing::TestWithParam<ElseTextCase> {};

TEST_P(ElseText, OnlyAWholeConditionalKeywordMakesAnElseIf) {
    ParsedFile file;
    file.conditionals = {{"A", 1, 1, Kind::Ifdef}, {GetParam().else_text, 2, 2, Kind::Else}, {"", 3, 3, Kind::Endif}};
    const ConditionalIndex index = build_conditional_index(file);
    ASSERT_EQ(index.blocks.size(), 1u);
    EXPECT_EQ(index.blocks[0].branch_lines, std::vector<std::size_t>{2});
    EXPECT_EQ(index.blocks[0].else_line, GetParam().else_if ? std::nullopt : std::optional<std::size_t>(2));
}

// The keyword must end at whitespace, including a non-ASCII space, or at the end of the text. That
// is why "ifdef" alone counts while "ifeq(a,b)", "ifdefx B" and "IFDEF B" do not.
INSTANTIATE_TEST_SUITE_P(Cases, ElseText,
                         testing::Values(ElseTextCase{"", false}, ElseTextCase{"ifeq (a,b)", true},
                                         ElseTextCase{"ifneq (a,b)", true}, ElseTextCase{"ifdef B", true},
                                         ElseTextCase{"ifndef B", true}, ElseTextCase{"  ifdef B", true},
                                         ElseTextCase{"ifdef\tB", true}, ElseTextCase{"ifdef\u3000B", true},
                                         ElseTextCase{"ifdef", true}, ElseTextCase{"ifeq(a,b)", false},
                                         ElseTextCase{"IFDEF B", false}, ElseTextCase{"ifdefx B", false},
                                         ElseTextCase{"foo ifdef B", false}, ElseTextCase{"endif", false}));

TEST(ConditionalIndex, LinesStrictlyInsideABlock) {
    const ParsedFile file = parse_makefile("ifdef A\nX = 1\nelse\nX = 2\nendif\nY = 1\n");
    const ConditionalIndex& index = conditional_index(file);
    ASSERT_EQ(index.blocks.size(), 1u);
    for (const std::size_t line : {2u, 3u, 4u}) {
        EXPECT_TRUE(index.blocks[0].encloses(line)) << line;
        EXPECT_TRUE(index.inside_block(line)) << line;
    }
    for (const std::size_t line : {1u, 5u, 6u}) {
        EXPECT_FALSE(index.blocks[0].encloses(line)) << line;
        EXPECT_FALSE(index.inside_block(line)) << line;
    }
}

TEST(ConditionalIndex, InsideBlockLooksAtEveryEnclosingBlock) {
    // Line 7 is outside the inner block but inside the outer one, which starts earlier.
    const ParsedFile file = parse_makefile("ifdef A\nifdef B\nendif\nifdef C\nendif\nX = 1\nY = 1\nendif\n");
    const ConditionalIndex& index = conditional_index(file);
    EXPECT_TRUE(index.inside_block(7));
    EXPECT_FALSE(index.inside_block(8));
}

TEST(ConditionalIndex, DeepNestingNeedsNoRecursion) {
    constexpr std::size_t depth = 100000;
    std::string opens;
    std::string closes;
    for (std::size_t i = 0; i < depth; ++i) opens += "ifdef A\n";
    for (std::size_t i = 0; i < depth; ++i) closes += "endif\n";
    const ParsedFile file = parse_makefile(opens + closes);
    const ConditionalIndex& index = conditional_index(file);
    ASSERT_EQ(index.blocks.size(), depth);
    EXPECT_EQ(index.blocks.front(), block(1, 2 * depth, Kind::Ifdef));
    EXPECT_EQ(index.blocks.back(), block(depth, depth + 1, Kind::Ifdef));
    EXPECT_TRUE(index.issues.empty());

    const ParsedFile unclosed = parse_makefile(opens + "endif\n");
    const ConditionalIndex& open = conditional_index(unclosed);
    EXPECT_EQ(open.blocks, std::vector{block(depth, depth + 1, Kind::Ifdef)});
    ASSERT_EQ(open.issues.size(), depth - 1);
    EXPECT_EQ(open.issues.front(), issue(1, IssueKind::UnclosedBlock));
    EXPECT_EQ(open.issues.back(), issue(depth - 1, IssueKind::UnclosedBlock));
}

// Each of eight threads records the address it got. The jthreads join when their vector leaves the
// inner scope, so every slot is written before the checks. The cached object must also equal a
// freshly built index.
TEST(ConditionalIndex, ConcurrentCallersShareOneIndex) {
    const ParsedFile file = parse_makefile("ifdef A\nelse\nendif\nendif\n");
    std::vector<const ConditionalIndex*> seen(8, nullptr);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&, i] { seen[i] = &conditional_index(file); });
        }
    }
    for (const ConditionalIndex* index : seen) EXPECT_EQ(index, seen[0]);
    EXPECT_EQ(&conditional_index(file), seen[0]);
    EXPECT_EQ(*seen[0], build_conditional_index(file));
}

}  // namespace
}  // namespace oxle::syntax
