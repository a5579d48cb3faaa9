/*
 * Runs the config subcommand in a fixed order. It rejects --defaults together with --no-defaults,
 * chooses and loads the settings, and warns about shadowed configuration files. It then renders
 * the requested text and writes it to standard output. settings_for decides where settings come
 * from, and output_text picks the whole view in TOML or JSON, the file report or one key's value.
 * The first failure in any step ends the run as its error.
 */
#include "cli/config_command.h"

#include <fmt/format.h>

#include "base/file_bytes.h"
#include "base/overloaded.h"
#include "base/paths.h"
#include "base/stdout_writer.h"
#include "cli/config_key.h"
#include "cli/config_view.h"
#include "config/loader.h"
#include "runner/config_cache.h"

namespace oxle::cli {
namespace {

// The directory whose configuration `config file PATH` reports: PATH itself when it is a
// directory, else the directory that holds it (a path that does not exist counts as a file).
std::string directory_of(std::string_view path) {
    // For example, "src/a.toml" gives "src", and "a.toml" has no parent so it gives ".".
    if (path_kind(path) == PathKind::Directory) return std::string(path);
    std::string parent = parent_path(path).value_or("");
    return parent.empty() ? "." : parent;
}

// Order of precedence: config file PATH discovers settings from PATH's directory only when neither
// --config nor --no-config is given. --no-config uses the built-in settings and fails if --config
// is also set. --config loads that file, and otherwise discovery starts from "".
Result<config::Settings> settings_for(const Config& config, const std::optional<std::string>& config_path,
                                      bool no_config) {
    const File* file = config.command ? std::get_if<File>(&*config.command) : nullptr;
    if (file && file->path && !config_path && !no_config) return config::discover_settings(directory_of(*file->path));
    if (no_config) {
        if (config_path) return std::unexpected(Error("--config cannot be combined with --no-config"));
        return config::builtin_settings();
    }
    if (config_path) return config::load_settings_file(*config_path);
    return config::discover_settings("");
}

// With explain, every loaded file after the first is listed as "extends", then each shadowed file.
std::string file_text(const config::Settings& settings, bool explain) {
    std::string out = settings.path ? fmt::format("{}\n", *settings.path)
                                    : std::string("No configuration file found (using built-in defaults)\n");
    if (!explain) return out;
    for (std::size_t i = 1; i < settings.loaded_files.size(); ++i) {
        out += fmt::format("  extends: {}\n", settings.loaded_files[i]);
    }
    for (const std::string& shadowed : settings.shadowed_files) out += fmt::format("  shadowed: {}\n", shadowed);
    return out;
}

// --defaults is checked before --no-defaults here, but run_config_command has already rejected the
// two together. JSON is produced by reparsing the TOML text, so both formats show the same
// content.
Result<std::string> view_text(const Config& config, const config::Settings& settings) {
    ConfigView view = config.defaults      ? ConfigView::BuiltinDefaults
                      : config.no_defaults ? ConfigView::ChangedOnly
                                           : ConfigView::Effective;
    std::string toml = config_toml_view(settings, view);
    if (config.output == ConfigOutput::Toml) return toml;
    return config_json_view(toml);
}

// Without a subcommand the whole configuration is shown; get adds the line end that
// config_key_value leaves off.
Result<std::string> output_text(const Config& config, const config::Settings& settings) {
    if (!config.command) return view_text(config, settings);
    return std::visit(Overloaded{
                          [&](const File& file) -> Result<std::string> { return file_text(settings, file.explain); },
                          [&](const Get& get) -> Result<std::string> {
                              auto value = config_key_value(settings, get.key);
                              if (!value) return value;
                              return *value + "\n";
                          },
                      },
                      *config.command);
}

}  // namespace

// The global --config and --no-config values are passed through to settings_for. The return is 0
// on success, otherwise the first error.
Result<int> run_config_command(const Config& config, const std::optional<std::string>& config_path, bool no_config) {
    if (config.defaults && config.no_defaults) {
        return std::unexpected(Error("--defaults and --no-defaults cannot be used together"));
    }
    auto settings = settings_for(config, config_path, no_config);
    if (!settings) return std::unexpected(std::move(settings.error()));
    runner::warn_shadowed_configs(*settings, false);
    auto text = output_text(config, *settings);
    if (!text) return std::unexpected(std::move(text.error()));
    // A failed write to standard output is also returned as an error, not ignored.
    if (auto written = write_stdout(*text); !written) return std::unexpected(std::move(written.error()));
    return 0;
}

}  // namespace oxle::cli
