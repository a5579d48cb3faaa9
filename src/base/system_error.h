#pragma once
// The error value for a failed system call, carrying the system's description of errno.

#include <system_error>

#include "base/error.h"

namespace oxle {

inline Error system_error(int error_number) {
    return Error(std::generic_category().message(error_number));
}

}  // namespace oxle
