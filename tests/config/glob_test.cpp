/*
 * These tests check glob_match against a table of pattern and path pairs. '*' and '?' stay within
 * one path segment, while "**" crosses '/' and may match nothing. A leading "./" is dropped, and a
 * backslash acts as '/'. Brackets and braces are plain characters, and matching is case-sensitive.
 * A last test makes sure many stars do not make a match slow.
 */
#include "config/glob.h"

#include <gtest/gtest.h>

namespace oxle::config {
namespace {

TEST(GlobMatch, Cases) {
    struct Case {
        std::string pattern;
        std::string text;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"*.mk", "a.mk", true},
        {"*.mk", "dir/a.mk", false},  // "*" does not cross "/"
        {"**/*.mk", "a.mk", true},    // "**/" may match nothing
        {"**/*.mk", "dir/sub/a.mk", true},
        {"build/**", "build/x", true},
        {"build/**", "build/x/y", true},
        {"build/**", "build", false},
        {"a/**/b", "a/b", true},
        {"a/**/b", "a/x/b", true},
        {"a/**/b", "a/x/y/b", true},
        {"a/*/b", "a/b", false},
        {"a/*/b", "a/x/b", true},
        {"a/*/b", "a/x/y/b", false},
        {"**", "", true},
        {"**", "any/thing", true},
        {"*", "", true},
        {"**/", "", true},
        {"", "", true},
        {"?", "", false},
        {"?", "/", false},
        {"?.mk", "a.mk", true},
        {"./src/*.mk", "src/a.mk", true},
        {"src\\*.mk", "src/a.mk", true},
        {"[ab].mk", "a.mk", false},  // brackets and braces are literal
        {"[ab].mk", "[ab].mk", true},
        {"{a,b}", "{a,b}", true},
        {"Makefile", "Makefile", true},
        {"Makefile", "makefile", false},
        {"*x", "ax/bx", false},
        {"**x", "ax/bx", true},
    };
    for (const Case& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
}

// There are 40 "**a" groups before a final "b", checked against 5000 'a's that hold no 'b'. Trying
// every split one by one would take far too long, so this fails if the matcher does that. Without
// the "b" the same pattern matches.
TEST(GlobMatch, ManyStarsStayFast) {
    std::string pattern;
    for (int i = 0; i < 40; ++i) pattern += "**a";
    pattern += "b";
    std::string text(5000, 'a');
    EXPECT_FALSE(glob_match(pattern, text));
    EXPECT_TRUE(glob_match(pattern.substr(0, pattern.size() - 1), text));
}

}  // namespace
}  // namespace oxle::config
