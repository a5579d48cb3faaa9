/*
 * Decides whether a stream gets colour. When the process-wide atomic override is set, it wins
 * outright. Otherwise enabled_for reads the three colour environment variables on every call and
 * passes them, with the isatty result for the descriptor, to wanted. Because nothing is cached, a
 * later set_override or change to the environment takes effect on the next call.
 */
#include "base/terminal_color.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

#include <unistd.h>

namespace oxle::terminal_color {

namespace {

enum class Override : int { Cleared, On, Off };

std::atomic<Override> g_override{Override::Cleared};

bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

void set_override(std::optional<bool> colors_on) {
    g_override.store(!colors_on ? Override::Cleared : (*colors_on ? Override::On : Override::Off));
}

std::optional<bool> current_override() {
    switch (g_override.load()) {
        case Override::On:
            return true;
        case Override::Off:
            return false;
        case Override::Cleared:
            break;
    }
    return std::nullopt;
}

bool wanted(const Environment& environment, bool is_terminal) {
    // An empty CLICOLOR_FORCE or one of exactly "0" counts as not forcing, so NO_COLOR is
    // consulted next.
    if (is_set(environment.clicolor_force) && std::string_view(environment.clicolor_force) != "0") return true;
    if (is_set(environment.no_color)) return false;
    // Only the exact text "0" turns colours off here; an empty or any other CLICOLOR falls through
    // to the terminal test.
    if (environment.clicolor != nullptr && std::string_view(environment.clicolor) == "0") return false;
    return is_terminal;
}

bool enabled_for(int fd) {
    if (auto forced = current_override()) return *forced;
    Environment environment{std::getenv("NO_COLOR"), std::getenv("CLICOLOR"), std::getenv("CLICOLOR_FORCE")};
    return wanted(environment, ::isatty(fd) == 1);
}

}  // namespace oxle::terminal_color
