/*
 * Tests the reference scanner for make-syntax text: recognising function names, measuring and
 * ending references, yielding top-level positions, finding a top-level character, finding the
 * first unclosed reference, splitting call arguments, and finding the argument ranges that
 * constant conditions keep from expanding. Table tests pin single answers. Randomized tests
 * compare each linear scanner with a plain recursive transcription of the same rules over texts
 * from random_make_text, using fixed seeds. The HostileInput fixture resets a shared count of
 * bytes walked before each test and bounds that count by a small multiple of the input size.
 */
#include "syntax/reference_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/white_space.h"
#include "syntax/classify.h"

namespace oxle::syntax {

// Found by argument-dependent lookup, so it cannot live in the unnamed namespace.
void PrintTo(const UnclosedReference& found, std::ostream* out) {
    *out << "{" << (found.function ? *found.function : "-") << ", " << found.offset << ", " << found.closer << "}";
}

namespace {

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// Concatenates `times` copies of piece, so repeat("$(", 3) gives "$($($(" and zero copies give an
// empty string; the nesting tests build their deep texts with it.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Copies each position top_level_positions yields into a vector, so a whole sequence can be
// compared with EXPECT_EQ and printed on failure.
std::vector<std::size_t> positions_of(std::string_view text) {
    std::vector<std::size_t> out;
    for (std::size_t pos : top_level_positions(text)) out.push_back(pos);
    return out;
}

// ---- plain transcriptions of the scanning rules, for comparison with the linear forms ----

std::optional<UnclosedReference> straightforward_unterminated(std::string_view text, bool inside, unsigned depth) {
    // Recursive form of find_unterminated_reference. It returns the first $( or ${ whose closer
    // find_reference_end cannot find. Otherwise it descends into each closed reference's inside,
    // with inside set and depth one higher. At top level it stops at a comment.
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Outside a reference a "#" starts a comment that hides everything after it, unless an odd
        // number of backslashes precede it; inside a reference it is plain text.
        if (c == '#' && !inside) {
            std::size_t backslashes = 0;
            while (backslashes < i && text[i - 1 - backslashes] == '\\') ++backslashes;
            // Counts the run of backslashes directly before the "#". In "a \\# $(b" there is one,
            // so the "#" is escaped and the scan goes on to report the reference at 5. With two,
            // they escape each other and the comment stands.
            if (backslashes % 2 == 0) return std::nullopt;
        }
        if (c != '$') {
            ++i;
            continue;
        }
        // A "$" as the last character has nothing to open, and nothing follows it to scan.
        if (i + 1 == text.size()) return std::nullopt;
        const char opener = text[i + 1];
        if (opener != '(' && opener != '{') {
            // Any other character after "$" is consumed with it, so "$$" is one escaped dollar and
            // "$$(a" never opens a reference.
            i += 2;
            continue;
        }
        // Index of the matching closer, or empty when the reference runs off the end of the text.
        const auto end = find_reference_end(text, i + 2, opener);
        if (!end) {
            UnclosedReference found;
            found.offset = i;
            found.closer = closer_for(opener);
            // The function name is read just past the opener; for a plain variable or an unknown
            // word function_name_at yields nothing and function stays empty.
            if (const auto name = function_name_at(text, i + 2)) found.function = std::string(*name);
            return found;
        }
        // Below kMaxReferenceScanDepth the inside of a closed reference is scanned too. At the cap
        // the reference is skipped whole, though the current text is still walked.
        if (depth < kMaxReferenceScanDepth) {
            const std::string_view inner = text.substr(i + 2, *end - (i + 2));
            if (auto found = straightforward_unterminated(inner, true, depth + 1)) {
                // Inner offsets count from the inner text, so adding i + 2 makes them offsets into
                // this text. In "$(a ${b)" the inner text is "a ${b"; the "${" is at 2 there and
                // at 4 in the whole.
                found->offset += i + 2;
                return found;
            }
        }
        // Resumes after the closer, so a closed reference's contents are not walked again at this
        // level.
        i = *end + 1;
    }
    return std::nullopt;
}

// Recursive form of unexpanded_ranges. It visits every $( and ${ at any nesting. For each closed
// call to if, and, or or foreach whose outcome constant arguments fix, it records the [start, end)
// ranges of the argument pieces that can never expand.
Ranges straightforward_unexpanded_ranges(std::string_view text) {
    Ranges ranges;
    // Keeping i + 1 below the size keeps text[i + 1] in range; a trailing "$" opens nothing.
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] != '$') {
            ++i;
            continue;
        }
        const char opener = text[i + 1];
        if (opener == '(' || opener == '{') {
            const auto end = find_reference_end(text, i + 2, opener);
            const auto name = function_name_at(text, i + 2);
            if (end && name) {
                // Arguments begin after the name and all white space following it, so in "$(if
                // ,a,b)" the first piece starts at 5 and is empty.
                std::size_t start = i + 2 + name->size();
                while (std::size_t ws = white_space_length_at(text, start)) start += ws;
                const bool limited = *name == "if" || *name == "foreach";
                // if and foreach split into at most three pieces, so commas in the last argument
                // stay inside it; and and or split at every top-level comma.
                const auto pieces = split_call_arguments(text, start, *end, opener, limited ? 3 : kUnlimitedPieces);
                auto piece_text = [&](std::size_t k) {
                    return trim(text.substr(pieces[k].start, pieces[k].end - pieces[k].start));
                };
                // Records a piece's untrimmed range, from its first character up to the comma or
                // closer after it.
                auto dead = [&](std::size_t k) { ranges.emplace_back(pieces[k].start, pieces[k].end); };
                // A condition without a variable reference is constant. An empty one selects the
                // else part, so the then part (piece 1) is dead; a non-empty one kills the else
                // part (piece 2). For "$(if ,a,b)" the pieces are (5,5), (6,7) and (8,9), giving
                // {6,7}.
                if (*name == "if" && !contains_variable_reference(piece_text(0))) {
                    const std::size_t k = piece_text(0).empty() ? 1 : 2;
                    // A missing else part, as in "$(if x,a)", leaves nothing to mark.
                    if (k < pieces.size()) dead(k);
                } else if (*name == "and" || *name == "or") {
                    for (std::size_t k = 0; k < pieces.size(); ++k) {
                        if (contains_variable_reference(piece_text(k))) break;
                        if (piece_text(k).empty() == (*name == "and")) {
                            for (std::size_t d = k + 1; d < pieces.size(); ++d) dead(d);
                            break;
                        }
                    }
                } else if (*name == "foreach" && pieces.size() == 3 && piece_text(1).empty()) {
                    dead(2);
                }
            }
        }
        // Steps over only the "$" and the opener, not the whole reference. Calls nested inside are
        // therefore visited after their outer call, and their ranges follow its ranges.
        i += 2;
    }
    return ranges;
}

// Random texts dense in the characters the scanners care about.
std::string random_make_text(std::mt19937& random) {
    // Repeated entries weight the draw toward "$" and ",". Function names appear both with and
    // without a following space, beside tabs, backslashes and a multi-byte sequence.
    static const std::vector<std::string> tokens = {
        "$", "$", "$", "(", ")", "{", "}", ",", ",", "#", "\\", " ", "a", "x",
        "if ", "and ", "or ", "foreach ", "info ", "shell", "if", "\t", "\xC3\xA9"};
    // Texts have 0 to 40 tokens, so the empty text can be drawn too.
    std::uniform_int_distribution<std::size_t> length(0, 40);
    std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) text += tokens[pick(random)];
    return text;
}

// ---- function names ----

TEST(FunctionNames, TableAndWordTest) {
    // The table holds 39 names, each accepted by is_make_function_name, and the longest is 10
    // bytes.
    EXPECT_EQ(make_function_names.size(), 39u);
    std::size_t longest = 0;
    for (auto name : make_function_names) {
        longest = std::max(longest, name.size());
        EXPECT_TRUE(is_make_function_name(name)) << name;
    }
    EXPECT_EQ(longest, 10u);

    struct Case {
        std::string_view text;
        std::optional<std::string_view> name;
    };
    // A name counts only when followed by the end of the text or a space, tab, newline, form feed
    // or carriage return. A vertical tab, comma, closer, extra letters or a different letter case
    // reject it. So do words that share only a function's length or first letter.
    const Case cases[] = {
        {"info x", "info"},       {"info", "info"},           {"info)", std::nullopt},
        {"if,a", std::nullopt},   {"if\ta", "if"},            {"filter-out\nx", "filter-out"},
        {"shell\fx", "shell"},    {"shell\rx", "shell"},      {"shell\vx", std::nullopt},
        {"infox y", std::nullopt}, {"", std::nullopt},         {"INFO x", std::nullopt},
        {"abcdefghijk x", std::nullopt},
        // A function's first letter with another length, and a function's length with another word.
        {"fil x", std::nullopt},  {"sorts x", std::nullopt},  {"dirs x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(function_name_at(c.text, 0), c.name) << c.text;
    EXPECT_EQ(function_name_at("$(word 1,x)", 2), "word");
    // A start past the end of the text gives no name.
    EXPECT_EQ(function_name_at("ab", 3), std::nullopt);
}

// ---- reference_length and find_reference_end ----

TEST(ReferenceLength, Table) {
    struct Case {
        std::string_view text;
        std::optional<std::size_t> length;
    };
    // Lengths count from the "$" through its closer; a lone "$" is 1 and "$x" is 2. Inside a
    // function call a "(" opens a level that needs its own ")", while a variable reference ends at
    // its first ")". An unclosed level gives no length.
    const Case cases[] = {
        {"$", 1},
        {"$$", 2},
        {"$x", 2},
        {"$\xC3\xA9", 3},
        {"$(a)", 4},
        {"$(a", std::nullopt},
        {"$(subst (,x,y)", std::nullopt},  // the "(" inside a call opens a level never closed
        {"$(foo (x)", 9},                  // a variable reference ends at its first ")"
        {"${a}", 4},
        {"$()", 3},
        {"$(", std::nullopt},
        {"${a)}", 5},
        {"$(a $(b))", 9},
        {"$(info (x))", 11},
        {"$(a}", std::nullopt},
        {"$\xC3", 2},  // a truncated character never reaches past the text
    };
    for (const auto& c : cases) EXPECT_EQ(reference_length(c.text, 0), c.length) << c.text;
    // Lengths are measured from the given offset, so "$(c)" at offset 2 is 4 long.
    EXPECT_EQ(reference_length("ab$(c)d", 2), 4u);
}

TEST(FindReferenceEnd, Table) {
    struct Case {
        std::string_view text;
        std::size_t start;
        char opener;
        std::optional<std::size_t> end;
    };
    // Each end is the index of the closer matching the given opener. The start is just past the
    // opener, and a start beyond the text gives no end.
    const Case cases[] = {
        {"$(a $(b)", 2, '(', std::nullopt},  // a "$" before the first ")": depth walk, outer unclosed
        {"$(a $(b))", 2, '(', 8},
        {"$(a (b)", 2, '(', 6},
        {"${a (b}", 2, '{', 6},
        {"${a ${b} }", 2, '{', 9},
        {"$(if a,(b),c)", 2, '(', 12},
        {"$(if a,{b,c)", 2, '(', 11},  // only the call's own bracket kind counts
        {"$(", 2, '(', std::nullopt},
        {"$(a)", 7, '(', std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(find_reference_end(c.text, c.start, c.opener), c.end) << c.text;
}

// Asked at every opener in order, the one-pass answers are reference_length's.
TEST(ReferenceTermination, AgreesWithReferenceLength) {
    // A fixed seed keeps the 20000 random texts the same on every run; they sit beside hand-picked
    // texts that include a fifty-deep nest.
    std::mt19937 random(211);
    std::vector<std::string> texts = {"$(a $(b)", "$(a $(b))", "$(foo (x)", "$(subst (,x,y)", "${a)}", "$(a}",
                                      "$(if a,{b,c)", "$(", "${", repeat("$(a ", 50) + repeat(")", 50)};
    for (int i = 0; i < 20000; ++i) texts.push_back(random_make_text(random));
    for (const std::string& text : texts) {
        // One ReferenceTermination is built per text and then asked at each opener in increasing
        // order of position.
        ReferenceTermination termination(text);
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != '$' || (text[i + 1] != '(' && text[i + 1] != '{')) continue;
            // ASSERT_EQ stops at the first disagreement, so one bad text reports once, with its
            // text and offset.
            ASSERT_EQ(termination.is_terminated(i), reference_length(text, i).has_value()) << text << " at " << i;
        }
    }
}

// ---- top-level positions ----

TEST(TopLevelPositions, Table) {
    struct Case {
        std::string_view text;
        std::vector<std::size_t> positions;
    };
    // Each position is the offset of a character outside every reference. A backslash and the
    // character after it yield nothing, and nothing is yielded from an unterminated reference
    // onward. In "$$a${b}c" the escaped dollar covers 0 and 1 and "${b}" covers 3 to 6, leaving 2
    // and 7.
    const Case cases[] = {
        {"a$(b)c\\d$", {0, 5}},  // the escaped "d" and the final lone "$" yield nothing
        {"a$(bc", {0}},
        {"", {}},
        {"ab", {0, 1}},
        {"$$a${b}c", {2, 7}},
        {"\xC3\xA9\\\xC3\xA9x", {0, 5}},  // characters, not bytes, are yielded and escaped
        {"\\", {}},
        {"$x$(a) ", {6}},
    };
    for (const auto& c : cases) EXPECT_EQ(positions_of(c.text), c.positions) << c.text;
}

TEST(FindTopLevelChar, Table) {
    struct Case {
        std::string_view text;
        char c;
        std::optional<std::size_t> found;
    };
    // find_top_level_char gives the first top-level occurrence of the character. It skips
    // references and escaped characters, and everything after an unterminated reference.
    const Case cases[] = {
        {"x = 1 # c", '#', 6},
        {"a\\#b#", '#', 4},
        {"$(a#b)#", '#', 6},
        {"a $(b # c", '#', std::nullopt},  // nothing after an unterminated reference
        {"abc", '#', std::nullopt},
        {"$$#", '#', 2},
        {"a:b", ':', 1},
        {"$(a:b):c", ':', 6},
        {"a$b", '$', std::nullopt},  // a top-level "$" always starts a reference
        {"a\\\\b", '\\', std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(find_top_level_char(c.text, c.c), c.found) << c.text;
}

// ---- unterminated references ----

UnclosedReference unclosed(std::size_t offset, char closer, std::optional<std::string> function = std::nullopt) {
    // Builds the expected value in the order its aggregate initializer fills the fields: function,
    // offset, closer.
    return UnclosedReference{std::move(function), offset, closer};
}

TEST(FindUnterminatedReference, Table) {
    struct Case {
        std::string_view text;
        bool inside;
        std::optional<UnclosedReference> found;
    };
    // When inside is true the text is already within a reference, so "#" is no comment and "# $(b"
    // reports the reference at 2.
    const Case cases[] = {
        {"$(a", false, unclosed(0, ')')},
        {"x $(shell ls", false, unclosed(2, ')', "shell")},
        {"${a", false, unclosed(0, '}')},
        {"a # $(b", false, std::nullopt},  // comment
        {"a \\# $(b", false, unclosed(5, ')')},
        {"a \\\\# $(b", false, std::nullopt},  // an escaped backslash leaves the "#" a comment
        {"$(a ${b)", false, unclosed(4, '}')},
        {"$$(a", false, std::nullopt},
        {"# $(b", true, unclosed(2, ')')},
        {"$(x) $(y", false, unclosed(5, ')')},
        {"$(a $(b) c", false, unclosed(0, ')')},
        {"$(info $(x)", false, unclosed(0, ')', "info")},
        // The name is read within the inside it is unclosed in: "info" ends that text.
        {"${a $(info}", false, unclosed(4, ')', "info")},
        {"$(a # ${b)", false, unclosed(6, '}')},  // "#" inside a reference is no comment
        {"${a $(b ${c $(d } } )", false, unclosed(4, ')')},  // outermost unclosed one first
        {"${a ${b $(c} }", false, unclosed(8, ')')},
        {"$(a)$", false, std::nullopt},
        {"$(a $)", false, std::nullopt},
        {"no references", false, std::nullopt},
        {"", false, std::nullopt},
        {"$(", false, unclosed(0, ')')},
        {"$(a) # $(b", false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_unterminated_reference(c.text, c.inside), c.found) << c.text;
    }
}

TEST(FindUnterminatedReference, DescendsSixtyFourLevels) {
    // Reference k's inside is scanned when the scan that meets it is below depth 64.
    auto nested = [](std::size_t levels) { return repeat("$(", levels) + "${x" + repeat(")", levels); };
    // nested(n) puts "${x" at offset 2n. From depth 0 the depth 63 scan descends into reference
    // 64, and the depth 64 scan walks its inside and finds "${x" at 128. With 65 levels that depth
    // 64 scan meets reference 65 and does not descend. Starting at depth 1 shifts every step one
    // level, so 63 levels is the most that reach.
    EXPECT_EQ(find_unterminated_reference(nested(64), false), unclosed(128, '}'));
    EXPECT_EQ(find_unterminated_reference(nested(65), false), std::nullopt);
    EXPECT_EQ(find_unterminated_reference(nested(63), false, 1), unclosed(126, '}'));
    EXPECT_EQ(find_unterminated_reference(nested(64), false, 1), std::nullopt);
    // A scan at the cap still examines its own text.
    EXPECT_EQ(find_unterminated_reference("$(a ${b)", false, 64), std::nullopt);
    EXPECT_EQ(find_unterminated_reference("$(a ${b)", false, 63), unclosed(4, '}'));
    EXPECT_EQ(find_unterminated_reference("a ${b", true, 200), unclosed(2, '}'));
}

TEST(FindUnterminatedReference, AgreesWithTheRecursiveRules) {
    // The seed fixes the 40000 texts; each is checked both outside and inside a reference.
    std::mt19937 random(20240611);
    for (int n = 0; n < 40000; ++n) {
        const std::string text = random_make_text(random);
        for (bool inside : {false, true}) {
            ASSERT_EQ(find_unterminated_reference(text, inside), straightforward_unterminated(text, inside, 0))
                << text << " inside=" << inside;
        }
    }
    // Deep nesting around the cap, with an unclosed reference at every depth.
    for (std::size_t levels = 60; levels <= 68; ++levels) {
        for (std::size_t at = 0; at <= levels; ++at) {
            // One "${b " is left unclosed at depth `at` among `levels` closed "$(" references.
            // Levels run from 60 to 68, so the hit falls on both sides of the cap of 64.
            const std::string text = repeat("$(a ", at) + "${b " + repeat("$(c ", levels - at) +
                                     repeat(")", levels);
            ASSERT_EQ(find_unterminated_reference(text, false), straightforward_unterminated(text, false, 0))
                << levels << " " << at;
        }
    }
}

// ---- call arguments ----

TEST(SplitCallArguments, Table) {
    struct Case {
        std::string_view text;
        char opener;
        std::size_t most;
        std::vector<std::string_view> pieces;
    };
    // Pieces split at commas outside nested brackets, and only the opener's own bracket kind
    // nests. `most` caps the count, with the last piece taking the rest. An empty range is one
    // empty piece, and a stray closer leaves the depth at zero.
    const Case cases[] = {
        {"a,(b,c),d", '(', kUnlimitedPieces, {"a", "(b,c)", "d"}},
        {"a,(b,c),d", '(', 2, {"a", "(b,c),d"}},
        {"a,${b,c}", '(', kUnlimitedPieces, {"a", "${b", "c}"}},
        {"a,${b,c}", '{', kUnlimitedPieces, {"a", "${b,c}"}},
        {"", '(', kUnlimitedPieces, {""}},
        {",", '(', kUnlimitedPieces, {"", ""}},
        {"a,b,c", '(', 1, {"a,b,c"}},
        {"a),b", '(', kUnlimitedPieces, {"a)", "b"}},  // depth never below zero
        {"a,b,c,d", '(', 3, {"a", "b", "c,d"}},
    };
    for (const auto& c : cases) {
        // Offsets here are taken over the whole text, from 0 to its size.
        const auto pieces = split_call_arguments(c.text, 0, c.text.size(), c.opener, c.most);
        std::vector<std::string_view> texts;
        for (const auto& piece : pieces) texts.push_back(c.text.substr(piece.start, piece.end - piece.start));
        EXPECT_EQ(texts, c.pieces) << c.text;
    }
    // Offsets are into the whole text; `end` is at the comma or the closer.
    EXPECT_EQ(split_call_arguments("$(if a,b)", 5, 8, '(', 3),
              (std::vector<CallArgument>{{5, 6}, {7, 8}}));
}

// ---- unexpanded ranges ----

TEST(UnexpandedRanges, Table) {
    struct Case {
        std::string_view text;
        Ranges ranges;
    };
    // Each range is an untrimmed argument piece [start, end) that its call's constant arguments
    // keep from expanding. Ranges come in the order the calls appear, outer before inner.
    const Case cases[] = {
        {"$(if ,a,b)", {{6, 7}}},
        {"$(if x,a,b)", {{9, 10}}},
        {"$(if x,a)", {}},
        {"$(if $(X),a,b)", {}},
        {"$(and a,,b,c)", {{9, 10}, {11, 12}}},
        {"$(or ,x,y)", {{8, 9}}},
        {"$(or $(A),x)", {}},
        {"$(foreach v,,$(body))", {{13, 20}}},
        {"$(foreach v, ,x)", {{14, 15}}},
        {"$(foreach v,a,x)", {}},
        {"$(if ,$(if ,a,b),c)", {{6, 16}, {12, 13}}},  // outer call first, then the inner one
        {"$(if x,$(if ,a,b),c)", {{18, 19}, {13, 14}}},
        {"$$(if ,a,b)", {}},
        {"$$$(if ,a,b)", {{8, 9}}},
        {"${if ,a,b}", {{6, 7}}},
        {"$(if ,${x,y},z)", {{6, 9}}},  // a comma inside "${...}" splits a "$(...)" call
        {"$(if a$ ,b,c)", {{11, 12}}},  // the condition is trimmed before the "$" test
        {"$(if ,a,b", {}},
        {"$(if,a,b)", {}},  // "if," names no function
        {"$(and a,b)", {}},
        {"$(or ,)", {}},
        {"$(foreach v,)", {}},
        {"$(filter ,a,b)", {}},
        {"$", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(unexpanded_ranges(c.text), c.ranges) << c.text;
}

TEST(UnexpandedRanges, AgreesWithTheCallByCallRules) {
    std::mt19937 random(7);
    for (int n = 0; n < 40000; ++n) {
        const std::string text = random_make_text(random);
        // The call-by-call form above gives the expected answer for each of 40000 random texts
        // drawn from seed 7.
        ASSERT_EQ(unexpanded_ranges(text), straightforward_unexpanded_ranges(text)) << text;
    }
}

// ---- hostile input: results checked, work bounded by a count of bytes walked ----

class HostileInput : public ::testing::Test {
protected:
    // Resets the shared count of bytes walked, so each test measures only its own scans.
    void SetUp() override { detail::reset_scanned_bytes(); }
    // The scanners must walk each byte a small constant number of times.
    void expect_linear(std::size_t text_size, std::size_t per_byte) {
        // Allows per_byte walks of each byte plus 64 for fixed overhead; rescanning nested text at
        // each level would exceed this on the inputs below.
        EXPECT_LE(detail::scanned_bytes(), per_byte * text_size + 64);
    }
};

constexpr std::size_t kHostileRepeat = 10000;

TEST_F(HostileInput, ManyUnclosedReferences) {
    // Ten thousand openers, none closed. The first is reported, and find_top_level_char and
    // top_level_positions see nothing beyond it.
    const std::string text = repeat("$(", kHostileRepeat);
    EXPECT_EQ(find_unterminated_reference(text, false), unclosed(0, ')'));
    EXPECT_EQ(find_top_level_char(text + "#", '#'), std::nullopt);
    EXPECT_TRUE(positions_of(text).empty());
    // The three scans share one bound of four walks per byte.
    expect_linear(text.size(), 4);
}

TEST_F(HostileInput, DeeplyNestedClosedReferences) {
    // Ten thousand nested closed references are followed by " #", so the "#" at the last index is
    // the first top-level one.
    const std::string text = repeat("$(a ", kHostileRepeat) + repeat(")", kHostileRepeat) + " #";
    EXPECT_EQ(find_unterminated_reference(text, false), std::nullopt);
    EXPECT_EQ(find_top_level_char(text, '#'), text.size() - 1);
    expect_linear(text.size(), 5);
}

TEST_F(HostileInput, UnclosedReferenceBelowLongNestedText) {
    const std::string body = repeat("x", 100000);
    // The 64 "$(a " prefixes take 256 bytes, so "${b " starts at 256, at a depth the scan still
    // walks. It is found before the trailing "$(c" is reached, and the long body must not be
    // rescanned at each level.
    const std::string text = repeat("$(a ", 64) + "${b " + body + repeat(")", 64) + "$(c";
    EXPECT_EQ(find_unterminated_reference(text, false), unclosed(256, '}'));
    expect_linear(text.size(), 2);  // the bracket test before the scan, then the scan
}

TEST_F(HostileInput, NestedConditionalCalls) {
    // Every call's condition holds the next call, so only the innermost one is decided.
    const std::string nested = repeat("$(if x ", kHostileRepeat) + repeat(",a,b)", kHostileRepeat);
    // Each "$(if x " is 7 bytes, so the innermost call starts at 7 * 9999 and its ",a,b)" at
    // 70000. Its condition "x" is constant and non-empty, which kills the else piece "b" from
    // 70003 to 70004. Every outer condition holds a reference and decides nothing.
    EXPECT_EQ(unexpanded_ranges(nested), (Ranges{{7 * kHostileRepeat + 3, 7 * kHostileRepeat + 4}}));
    expect_linear(nested.size(), 3);

    detail::reset_scanned_bytes();
    // No call is closed, so no call is decided.
    const std::string unclosed_calls = repeat("$(if ,a,", kHostileRepeat);
    EXPECT_TRUE(unexpanded_ranges(unclosed_calls).empty());
    expect_linear(unclosed_calls.size(), 3);

    detail::reset_scanned_bytes();
    const std::string decided = repeat("$(and ,", kHostileRepeat) + repeat(",x)", kHostileRepeat);
    const Ranges ranges = unexpanded_ranges(decided);
    // Every call's first piece is empty, so its other two pieces are dead: for the outermost call
    // the next call and its "x", for the innermost one an empty piece and its "x".
    ASSERT_EQ(ranges.size(), 2 * kHostileRepeat);
    EXPECT_EQ(ranges[0], std::make_pair(std::size_t{7}, decided.size() - 3));
    EXPECT_EQ(ranges[1], std::make_pair(decided.size() - 2, decided.size() - 1));
    // The innermost call starts at 7 * 9999, and its empty first piece ends at the comma at 69999.
    // Its later pieces are the empty one at 70000 and "x" at 70001.
    EXPECT_EQ(ranges[ranges.size() - 2], std::make_pair(7 * kHostileRepeat, 7 * kHostileRepeat));
    EXPECT_EQ(ranges.back(), std::make_pair(7 * kHostileRepeat + 1, 7 * kHostileRepeat + 2));
    expect_linear(decided.size(), 3);
}

}  // namespace
}  // namespace oxle::syntax
