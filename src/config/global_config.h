#pragma once
// The `global` section of a configuration.

#include <map>
#include <optional>
#include <string>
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

}  // namespace oxle::config
