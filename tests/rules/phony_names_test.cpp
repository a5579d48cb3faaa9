#include "rules/phony_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace oxle::rules {
namespace {

using Names = std::optional<std::vector<std::string>>;

TEST(PlainPhonyNamesTest, OnlyNamesThatReadTheSameOnOtherLines) {
    struct Case {
        std::string words_part;
        Names names;
    };
    const std::vector<Case> cases = {
        {" a  b\tc ", std::vector<std::string>{"a", "b", "c"}},
        {"", std::vector<std::string>{}},
        {" \t ", std::vector<std::string>{}},
        // Characters Make gives no meaning inside a prerequisite list, and non-ASCII letters.
        {" all-x out/a.o %.o *.mk a:b lib(a.o) é€", std::vector<std::string>{"all-x", "out/a.o", "%.o", "*.mk", "a:b",
                                                                            "lib(a.o)", "é€"}},
        // Escapes: a hidden comment, a blank inside a name, a literal colon, a lone backslash.
        {" a \\#x", std::nullopt},
        {" my\\ target", std::nullopt},
        {" a\\:b", std::nullopt},
        {" a \\ b", std::nullopt},
        {" a \\", std::nullopt},
        // A reference, a target-specific variable, an inline recipe, order-only names, a comment.
        {" $(TARGETS) x", std::nullopt},
        {" y=a   b", std::nullopt},
        {" a ; b", std::nullopt},
        {" a | b", std::nullopt},
        {" a # note", std::nullopt},
        // Make keeps other white space inside a name; between names or before a comment it is
        // no separator either.
        {" c\u00A0d", std::nullopt},
        {" e\u2003f", std::nullopt},
        {" a\u00A0", std::nullopt},
        {" a\u3000 b", std::nullopt},
        {" a\vb", std::nullopt},
        {" a\rb", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plain_phony_names(c.words_part), c.names) << ::testing::PrintToString(c.words_part);
    }
}

}  // namespace
}  // namespace oxle::rules
