/*
 * Runs the static prerequisite coverage analysis over each entry Makefile and prints one report.
 * run_coverage_command first settles the settings that every root shares, taken from --config or
 * --no-config. When neither option is given, it discovers settings for each root, starting in the
 * root's parent directory. Each root that its settings do not exclude is read, decoded, built into
 * a project and analysed inside a fault barrier, so a failure there becomes a FailedRoot entry. A
 * settings error returns before anything is written, and the report goes to standard output only
 * after every root is done.
 */
#include "cli/coverage_command.h"

#include <algorithm>
#include <utility>

#include "base/fault_barrier.h"
#include "base/file_bytes.h"
#include "base/paths.h"
#include "base/stdout_writer.h"
#include "base/system_error.h"
#include "cli/coverage_report.h"
#include "config/loader.h"
#include "config/path_filters.h"
#include "lint/lint_rule.h"
#include "project/project.h"
#include "rules/prerequisites/static_prerequisites.h"
#include "runner/config_cache.h"
#include "runner/pipeline.h"

namespace oxle::cli {

namespace {

// The settings every root shares (--config or --no-config), or none when each root finds its own.
Result<std::optional<config::Settings>> shared_settings(const std::optional<std::string>& config_path,
                                                        bool no_config) {
    // The two options name opposite sources for the shared settings, so both at once is refused
    // before any file is loaded.
    if (config_path && no_config) return std::unexpected(Error("--config cannot be combined with --no-config"));
    if (no_config) return config::builtin_settings();
    if (config_path) {
        auto loaded = config::load_settings_file(*config_path);
        if (!loaded) return std::unexpected(std::move(loaded.error()));
        return std::move(*loaded);
    }
    // An empty optional tells the caller to discover settings separately for each root.
    return std::nullopt;
}

// The coverage is computed whatever this says; the result only records whether MK216 is among the
// settings' rules, and is reported as rule_enabled.
bool enables_missing_prerequisites(const config::Settings& settings) {
    return std::ranges::any_of(settings.rules, [](const auto& rule) { return rule->code() == "MK216"; });
}

// The outcome of one root that its settings do not exclude.
std::variant<IgnoredRoot, FailedRoot, AnalysedRoot> analyse_root(const std::string& path,
                                                                 const config::Settings& settings) {
    // Each step below that fails returns a FailedRoot with its text rather than an error, so one
    // bad root leaves the other roots to be analysed.
    auto bytes = read_whole_file(path);
    if (!bytes) return FailedRoot{os_error_text(bytes.error())};
    runner::DecodedSource decoded = runner::decode_source(*bytes);
    // Any decode issue fails the root; only text that decoded without an issue is analysed.
    if (decoded.issue) return FailedRoot{"Makefile is not valid UTF-8"};
    // The project options come from the settings file's path, the global include paths and
    // predefined variables, and the root's own path.
    const project::ProjectOptions options = project::resolve_project_options(
        settings.path, settings.global.include_paths, settings.global.predefined_variables, path);
    auto built = project::build_project_from_source(path, std::move(decoded.text), options);
    // Only the outermost error text is kept in the report entry.
    if (!built) return FailedRoot{built.error().outermost()};
    return AnalysedRoot{rules::prerequisites::run_coverage_analysis(*built), enables_missing_prerequisites(settings)};
}

// A broken invariant while analysing one root fails that root, as `check` fails one file, and the
// other roots are still analysed.
std::variant<IgnoredRoot, FailedRoot, AnalysedRoot> analyse_root_within_barrier(const std::string& path,
                                                                                const config::Settings& settings) {
    auto outcome = contain_fault([&] { return analyse_root(path, settings); });
    // The contained fault's text becomes the root's error, exactly as a failure returned by
    // analyse_root would.
    if (!outcome) return FailedRoot{std::move(outcome.error())};
    return std::move(*outcome);
}

}  // namespace

Result<int> run_coverage_command(const std::vector<std::string>& paths, const std::optional<std::string>& config_path,
                                 bool no_config) {
    auto shared = shared_settings(config_path, no_config);
    if (!shared) return std::unexpected(std::move(shared.error()));
    std::vector<RootCoverage> roots;
    PathSet announced;
    bool failed = false;
    for (const std::string& path : paths) {
        std::optional<config::Settings> discovered;
        // With no shared settings, discovery starts at the root's parent directory, so roots in
        // different directories may use different settings; a discovery error ends the whole
        // command.
        if (!*shared) {
            auto loaded = config::discover_settings(runner::parent_directory(path));
            if (!loaded) return std::unexpected(std::move(loaded.error()));
            discovered = std::move(*loaded);
        }
        // The reference points into either the shared settings or discovered, which lives until
        // the end of this iteration and so covers every use below.
        const config::Settings& settings = *shared ? **shared : *discovered;
        // announced holds the settings file paths already seen, so the shadowed-config warning is
        // given once per file even when many roots share it; settings without a path give no
        // warning.
        if (settings.path && announced.insert(*settings.path).second) runner::warn_shadowed_configs(settings, false);
        // The root starts as ignored and keeps that outcome when its settings exclude its path.
        RootCoverage root{display_path(path), IgnoredRoot{}};
        if (!config::is_path_excluded(settings, path)) root.outcome = analyse_root_within_barrier(path, settings);
        // Once set, failed stays true; ignored roots never set it.
        failed = failed || std::holds_alternative<FailedRoot>(root.outcome);
        roots.push_back(std::move(root));
    }
    // A write error is returned in place of the exit status.
    if (auto written = write_stdout(coverage_report_text(roots)); !written) {
        return std::unexpected(std::move(written.error()));
    }
    return failed ? 1 : 0;
}

}  // namespace oxle::cli
