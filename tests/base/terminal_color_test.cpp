/*
 * Checks the colour decision in terminal_color. `wanted` combines an Environment of three variable
 * values with whether output is a terminal. The case comments name those values NO_COLOR, CLICOLOR
 * and CLICOLOR_FORCE, in that order. A process-wide override set through `set_override` decides
 * `enabled_for` until it is cleared with std::nullopt.
 */
#include "base/terminal_color.h"

#include <gtest/gtest.h>

namespace oxle::terminal_color {
namespace {

TEST(TerminalColor, EnvironmentConventions) {
    // Each case holds the three variable values, where a null pointer means unset, whether the
    // stream is a terminal, and the answer `wanted` must give.
    struct Case {
        Environment environment;
        bool is_terminal;
        bool expected;
    };
    const Case cases[] = {
        {{}, true, true},
        {{}, false, false},
        {{"1", nullptr, nullptr}, true, false},        // NO_COLOR
        {{"", nullptr, nullptr}, true, true},          // NO_COLOR empty counts as unset
        {{nullptr, "0", nullptr}, true, false},        // CLICOLOR=0
        {{nullptr, "1", nullptr}, false, false},       // CLICOLOR alone needs a terminal
        {{nullptr, nullptr, "1"}, false, true},        // CLICOLOR_FORCE
        {{nullptr, nullptr, "0"}, false, false},       // CLICOLOR_FORCE=0 forces nothing
        {{"1", nullptr, "1"}, false, true},            // CLICOLOR_FORCE wins over NO_COLOR
    };
    for (const Case& c : cases) EXPECT_EQ(wanted(c.environment, c.is_terminal), c.expected);
}

TEST(TerminalColor, OverrideWinsUntilCleared) {
    set_override(true);
    // While an override is set, `enabled_for` gives the override's value even for the argument -1.
    EXPECT_TRUE(enabled_for(-1));
    set_override(false);
    EXPECT_FALSE(enabled_for(-1));
    // The override is process-wide, so the test clears it before ending and leaves no forced
    // answer behind for later tests.
    set_override(std::nullopt);
    EXPECT_FALSE(current_override().has_value());
}

}  // namespace
}  // namespace oxle::terminal_color
