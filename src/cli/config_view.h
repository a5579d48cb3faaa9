#pragma once
// The views of `config` without a subcommand: the effective configuration as TOML text, and that
// text read back and written as JSON. The TOML view always reads back to the values shown.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/settings.h"

namespace oxle::cli {

enum class ConfigView : std::uint8_t {
    Effective,        // every key of the settings
    BuiltinDefaults,  // every key of the built-in defaults, whatever the settings say
    ChangedOnly,      // only what differs from the built-in defaults
};

// The sections [global], one per rule in code order, then [per-file-ignores] (never in the
// BuiltinDefaults view, and only when it has patterns). ChangedOnly may give the empty text.
std::string config_toml_view(const config::Settings& settings, ConfigView view);

// The TOML view read back and written as pretty JSON (two-space indent, keys in byte order)
// with one "\n". Fails with the TOML reader's or the JSON writer's error.
Result<std::string> config_json_view(std::string_view toml_view);

}  // namespace oxle::cli
