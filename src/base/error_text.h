#pragma once
// An error as the places that show it to the user print it: the command line's error line and the
// language server's diagnostics.

#include <string>

#include "base/error.h"

namespace oxle {

// The chain as Error::to_string joins it, without a final line break: the configuration's global
// section reader ends its messages with one, and each place that shows a message ends it itself.
inline std::string shown_text(const Error& error) {
    std::string text = error.to_string();
    if (text.ends_with('\n')) text.pop_back();
    return text;
}

}  // namespace oxle
