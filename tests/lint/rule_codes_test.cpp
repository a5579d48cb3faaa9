#include "lint/rule_codes.h"

#include <gtest/gtest.h>

namespace oxle::lint {
namespace {

TEST(RuleCodes, TableAndLookups) {
    EXPECT_EQ(RULE_CODES.size(), 32u);
    EXPECT_EQ(rule_code_index("MK001"), 0u);
    EXPECT_EQ(rule_code_index("MK301"), 31u);
    EXPECT_EQ(rule_code_index("mk301"), std::nullopt);
    EXPECT_EQ(find_rule_code("mk301"), 31u);
    EXPECT_EQ(find_rule_code("Mk10"), std::nullopt);
    EXPECT_EQ(find_rule_code("MK219"), std::nullopt);
}

}  // namespace
}  // namespace oxle::lint
