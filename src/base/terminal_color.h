#pragma once
// Whether coloured output is wanted: a process-wide override set from the
// command line, else the NO_COLOR, CLICOLOR and CLICOLOR_FORCE conventions and
// whether the stream is a terminal.

#include <optional>

namespace oxle::terminal_color {

// On, off, or cleared (nothing) so that the environment and the terminal decide.
void set_override(std::optional<bool> colors_on);
std::optional<bool> current_override();

struct Environment {
    const char* no_color = nullptr;        // set and not empty: no colours
    const char* clicolor = nullptr;        // "0": no colours even on a terminal
    const char* clicolor_force = nullptr;  // set and not "0": colours even off a terminal
};

// The decision without the override. CLICOLOR_FORCE wins over NO_COLOR, which
// wins over CLICOLOR; otherwise colours follow the terminal.
bool wanted(const Environment& environment, bool is_terminal);

// Whether output written to the file descriptor should be coloured now.
bool enabled_for(int fd);

}  // namespace oxle::terminal_color
