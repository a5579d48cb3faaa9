/*
 * Checks Error's context chain. context wraps an error in an outer message, and to_string joins
 * the messages outermost first with ": ". shown_text drops one trailing line break, and
 * with_context adds context only to failed Results.
 */
#include "base/error.h"
#include "base/error_text.h"

#include <gtest/gtest.h>

namespace oxle {
namespace {

// Always fails with one plain message, giving with_context a failure to wrap.
Result<int> fail_to_read() { return std::unexpected(Error("No such file or directory")); }

TEST(Error, ContextChainIsShownOutermostFirst) {
    Error error = Error::format("bad value {}", 3).context("Failed to load {}", "a.toml");
    EXPECT_EQ(error.to_string(), "Failed to load a.toml: bad value 3");
    EXPECT_EQ(error.outermost(), "Failed to load a.toml");
    EXPECT_EQ(error.cause(), "bad value 3");
}

TEST(Error, ShownTextLeavesOutOneFinalLineBreak) {
    Error error = Error("invalid type\nin `enable`\n").context("Invalid global settings");
    // Only the final "\n" is dropped; the line break inside the message stays.
    EXPECT_EQ(shown_text(error), "Invalid global settings: invalid type\nin `enable`");
    EXPECT_EQ(shown_text(Error("no line break")), "no line break");
    EXPECT_EQ(error.cause(), "invalid type\nin `enable`\n");  // the message itself is kept
}

TEST(Error, WithContextWrapsOnlyFailures) {
    auto wrapped = with_context(fail_to_read(), "Failed to read {}", "x.mk");
    ASSERT_FALSE(wrapped);
    EXPECT_EQ(wrapped.error().to_string(), "Failed to read x.mk: No such file or directory");
    // When the Result holds a value, the context text and its arguments are never used and the
    // value passes through.
    auto passed = with_context(Result<int>(7), "unused {}", 1);
    EXPECT_EQ(passed.value(), 7);
}

}  // namespace
}  // namespace oxle
