/*
 * Checks that argument text splits at every comma outside a dollar reference, with pieces left
 * untrimmed and plain brackets giving no protection, and that an unterminated reference ends the
 * cutting. A second test bounds the bytes the reference scanner walks.
 */
#include "syntax/function_args.h"

#include <gtest/gtest.h>

#include <string>

#include "syntax/reference_scan.h"

namespace oxle::syntax {
namespace {

TEST(SplitFunctionArgs, Table) {
    struct Case {
        std::string_view text;
        std::vector<std::string_view> args;
    };
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {",,", {"", "", ""}},
        {" a , b ", {" a ", " b "}},                 // untrimmed
        {"a,$(b,c),d", {"a", "$(b,c)", "d"}},        // references protect commas
        {"${x,y},z", {"${x,y}", "z"}},
        {"$(if a,(b),c),d", {"$(if a,(b),c)", "d"}},
        {"a,(b,c)", {"a", "(b", "c)"}},              // plain brackets do not
        {"a,{b,c}", {"a", "{b", "c}"}},
        {"a,$(b,c", {"a", "$(b,c"}},                 // an unterminated reference ends the cutting
        {"$(a,b", {"$(a,b"}},
        {"$$,x", {"$$", "x"}},
        {"$,x", {"$,x"}},                            // "$," is a one-character reference
        {"$\xC3\xA9,x", {"$\xC3\xA9", "x"}},
        {"a,b$", {"a", "b$"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_function_args(c.text), c.args) << c.text;
}

TEST(SplitFunctionArgs, ManyReferencesAreWalkedOnce) {
    std::string text;
    // Each copy is ten bytes ending in a comma, so 10000 copies give 10001 arguments, the last one
    // empty.
    for (int i = 0; i < 10000; ++i) text += "$(a $(b)),";
    detail::reset_scanned_bytes();
    const auto args = split_function_args(text);
    ASSERT_EQ(args.size(), 10001u);
    EXPECT_EQ(args.front(), "$(a $(b))");
    EXPECT_EQ(args.back(), "");
    // The counter was reset just before the split, so this caps the scanner's work at four bytes
    // read per byte of text.
    EXPECT_LE(detail::scanned_bytes(), 4 * text.size());
}

}  // namespace
}  // namespace oxle::syntax
