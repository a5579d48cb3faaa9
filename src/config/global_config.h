#pragma once
// The `global` section of a configuration.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oxle::config {

struct GlobalConfig {
    // When present, every rule is disabled first and the listed ones enabled; empty disables all.
    std::optional<std::vector<std::string>> enable;
    std::vector<std::string> disable;
    std::vector<std::string> extend_enable;
    std::vector<std::string> extend_disable;
    std::vector<std::string> fixable;
    std::vector<std::string> unfixable;
    bool unsafe_fixes = false;
    std::vector<std::string> exclude;        // glob patterns
    std::vector<std::string> include;        // glob patterns
    std::vector<std::string> include_paths;  // directories for included Makefiles
    std::map<std::string, std::string> predefined_variables;
    std::vector<std::string> entry_targets;
    bool respect_gitignore = true;
    std::string dialect = "gnu";

    // Every default: lists empty, `enable` absent, gitignore respected, dialect "gnu".
    static GlobalConfig defaults() { return GlobalConfig{}; }

    bool operator==(const GlobalConfig&) const = default;
};

// The global keys that hold a plain list of strings, in the order the configuration views show
// them (after `enable`, which may be absent), each with the field that holds it.
struct GlobalListKey {
    std::string_view key;
    std::vector<std::string> GlobalConfig::*field;
};
inline constexpr GlobalListKey kGlobalListKeys[] = {
    {"disable", &GlobalConfig::disable},
    {"extend-enable", &GlobalConfig::extend_enable},
    {"extend-disable", &GlobalConfig::extend_disable},
    {"fixable", &GlobalConfig::fixable},
    {"unfixable", &GlobalConfig::unfixable},
    {"exclude", &GlobalConfig::exclude},
    {"include", &GlobalConfig::include},
    {"include-paths", &GlobalConfig::include_paths},
    {"entry-targets", &GlobalConfig::entry_targets},
};

}  // namespace oxle::config
