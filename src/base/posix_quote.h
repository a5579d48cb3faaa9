#pragma once
// Quoting for POSIX shells: the completion scripts and the suggested commands both need it.

#include <string>
#include <string_view>

namespace oxle {

// `text` in single quotes, each single quote written as '\'' so the shell reads it back exactly.
inline std::string posix_single_quoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

}  // namespace oxle
