#include "base/error.h"

#include <gtest/gtest.h>

namespace oxle {
namespace {

Result<int> fail_to_read() { return std::unexpected(Error("No such file or directory")); }

TEST(Error, ContextChainIsShownOutermostFirst) {
    Error error = Error::format("bad value {}", 3).context("Failed to load {}", "a.toml");
    EXPECT_EQ(error.to_string(), "Failed to load a.toml: bad value 3");
    EXPECT_EQ(error.outermost(), "Failed to load a.toml");
    EXPECT_EQ(error.cause(), "bad value 3");
}

TEST(Error, WithContextWrapsOnlyFailures) {
    auto wrapped = with_context(fail_to_read(), "Failed to read {}", "x.mk");
    ASSERT_FALSE(wrapped);
    EXPECT_EQ(wrapped.error().to_string(), "Failed to read x.mk: No such file or directory");
    auto passed = with_context(Result<int>(7), "unused {}", 1);
    EXPECT_EQ(passed.value(), 7);
}

}  // namespace
}  // namespace oxle
