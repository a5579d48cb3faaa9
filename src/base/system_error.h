#pragma once
// The error value for a failed system call, carrying the system's description of errno.

#include <string>
#include <system_error>

#include "base/error.h"

namespace oxle {

// A system error as users see it: the system's description, then "(os error N)".
inline std::string os_error_text(int error_number) {
    return fmt::format("{} (os error {})", std::generic_category().message(error_number), error_number);
}

inline Error system_error(int error_number) {
    return Error(std::generic_category().message(error_number));
}

}  // namespace oxle
