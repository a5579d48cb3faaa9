#pragma once
// Parses the process arguments against the declaration with CLI11 and fills
// the records. Help, version and usage errors do not end the process here:
// they come back as the text to print, its stream and the exit status, so that
// the caller writes them like any other output.

#include <span>
#include <string>
#include <variant>

#include "cli/args.h"

namespace oxle::cli {

enum class Stream { Out, Err };

struct ParserExit {
    int status = 0;
    Stream stream = Stream::Out;
    std::string text;
};

using ParseOutcome = std::variant<Cli, ParserExit>;

// `args` holds the program path first, then the arguments, as raw bytes.
ParseOutcome parse_command_line(std::span<const std::string> args);

}  // namespace oxle::cli
