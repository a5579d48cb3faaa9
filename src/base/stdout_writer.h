#pragma once
// Writing the program's output. A failed write to standard output is an error
// that names the stream and the system error; standard error is best effort,
// since nothing is left to report a failure to.

#include <string_view>

#include "base/error.h"

namespace oxle {

// The error for a failed write to standard output with the given errno.
Error stdout_write_error(int error_number);

// Writes the whole text to standard output in one write where the system
// allows (a write cut short by the system is continued), holding the stdio lock
// so that it cannot interleave with buffered output.
Result<void> write_stdout(std::string_view text);

void write_stderr(std::string_view text);

// Flushes buffered standard output (C and C++ streams) and reports any write
// that failed since the start.
Result<void> flush_stdout();

}  // namespace oxle
