#pragma once
// The option state a rule object is built with: plain records, validated by the configuration's
// rule factory from the rule's configured options. A default-constructed record holds the rule's
// defaults. Rules without options carry no state.

#include <cstdint>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace oxle::lint {

enum class NamingStyle : std::uint8_t { UpperCase, LowerCase };
enum class PhonyPlacement : std::uint8_t { Auto, Top, Adjacent };
enum class PosixEdition : std::uint8_t { Posix2017, Posix2024 };

struct LineLengthState {  // MK101
    std::uint64_t max = 120;
    bool ignore_comments = true;
    bool ignore_recipes = true;
    bool operator==(const LineLengthState&) const = default;
};
struct NamingState {  // MK102, MK103
    NamingStyle style = NamingStyle::UpperCase;
    bool operator==(const NamingState&) const = default;
};
struct RecipeLengthState {  // MK104
    std::uint64_t max_lines = 10;
    bool operator==(const RecipeLengthState&) const = default;
};
struct PhonyCommandTargetsState {  // MK201
    std::set<std::string> command_targets = {"all", "clean", "test", "check", "install", "build", "help"};
    PhonyPlacement placement = PhonyPlacement::Auto;
    bool operator==(const PhonyCommandTargetsState&) const = default;
};
struct UndefinedVariableState {  // MK208
    std::set<std::string> predefined_variables;
    std::set<std::string> external_variables;
    bool operator==(const UndefinedVariableState&) const = default;
};
struct UnreachableTargetState {  // MK209
    std::vector<std::string> entry_targets;
    bool operator==(const UnreachableTargetState&) const = default;
};
struct RequiredTargetState {  // MK215
    std::set<std::string> required = {"all", "clean", "test"};
    bool operator==(const RequiredTargetState&) const = default;
};
struct PosixEditionState {  // MK301
    PosixEdition edition = PosixEdition::Posix2017;
    bool operator==(const PosixEditionState&) const = default;
};

// The state of any one rule: monostate for the rules without options.
using RuleState = std::variant<std::monostate, LineLengthState, NamingState, RecipeLengthState,
                               PhonyCommandTargetsState, UndefinedVariableState, UnreachableTargetState,
                               RequiredTargetState, PosixEditionState>;

}  // namespace oxle::lint
