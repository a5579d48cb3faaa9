#pragma once
// What a `check` or `fmt` invocation asks of the batch runner: the mode, the
// exit threshold, the report format, the options both commands share, and how
// the command line overrides the configuration files.

#include <cstdint>
#include <optional>
#include <string>

namespace oxle::runner {

// The six ways a run treats each file; chosen from the `check` and `fmt` flags.
enum class RunMode : std::uint8_t { Check = 0, CheckFix, CheckDiff, Fmt, FmtDiff, FmtCheck };

// The lowest severity that makes `check` end with status 1.
enum class FailOn { Any, Warning, Error, Never };

// The report formats of `--output-format`, numbered like their words.
enum class OutputFormat { Text, Json, Sarif, Github };

// The options shared by `check` and `fmt`. The eight list options keep their
// single value unsplit, commas included; splitting is the runner's job.
struct SharedArgs {
    std::optional<std::string> stdin_filename;
    std::optional<std::string> disable;
    std::optional<std::string> enable;
    std::optional<std::string> extend_enable;
    std::optional<std::string> extend_disable;
    std::optional<std::string> fixable;
    std::optional<std::string> unfixable;
    std::optional<std::string> exclude;
    std::optional<std::string> include;
    bool no_exclude = false;
    // Absent when not given, so that the configuration decides.
    std::optional<bool> respect_gitignore;
    bool quiet = false;
    bool silent = false;
    OutputFormat output_format = OutputFormat::Text;

    bool operator==(const SharedArgs&) const = default;
};

// The global `--config` and `--no-config` options as the runner needs them.
struct ConfigOverride {
    std::optional<std::string> config_path;
    bool no_config = false;
};

// Whether unsafe fixes apply: forced off, forced on, or as configured.
enum class UnsafeFixesChoice : std::uint8_t { Forbid = 0, Allow = 1, Configured = 2 };

// Modes that run the fix loop, and modes that only format.
constexpr bool is_fmt_mode(RunMode mode) {
    return mode == RunMode::Fmt || mode == RunMode::FmtDiff || mode == RunMode::FmtCheck;
}

}  // namespace oxle::runner
