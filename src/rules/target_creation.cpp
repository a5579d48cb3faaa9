/*
 * Decides whether one recipe command makes a file or directory named like its target. It reads the
 * command as a single simple command and dispatches on its first word: a compiler whose -o output
 * is the target, mkdir with an operand that resolves to it, or touch with it as an operand. A
 * cheap substring test through may_hold_word runs first, so most commands are never tokenized. A
 * mkdir operand holding a reference is refused unless the OperandMode names a project; in that
 * case it is expanded from the project's final variables and refused when a target-specific value
 * could change it.
 */
#include "rules/target_creation.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "base/utf8.h"
#include "base/white_space.h"
#include "project/project.h"
#include "rules/shell_words.h"

namespace oxle::rules {
namespace {

// Matched against the whole program word, so a path such as "/usr/bin/gcc" is not a compiler here.
constexpr std::array<std::string_view, 10> kCompilers = {"cc",     "gcc",    "c++",    "g++",    "clang",
                                                         "clang++", "$(CC)", "${CC}", "$(CXX)", "${CXX}"};
// Every program the checks know holds one of these: a command that cannot hold any needs no
// tokenizing.
constexpr std::array<std::string_view, 7> kProgramParts = {"cc", "++", "clang", "CC", "CXX", "mkdir", "touch"};
constexpr std::array<std::string_view, 3> kTargetForms = {"$@", "$(@)", "${@}"};
// Held as code points because is_plain_directory decodes the operand as UTF-8 and tests each
// character, not each byte.
constexpr std::u32string_view kShellMetacharacters = U"$`*?[];|&<>()\\\"'";

bool is_target_form(std::string_view word) { return std::ranges::find(kTargetForms, word) != kTargetForms.end(); }

// Strips repeated prefixes, so "././build" becomes "build".
std::string_view without_leading_dot_slashes(std::string_view path) {
    while (path.starts_with("./")) path.remove_prefix(2);
    return path;
}

std::string_view without_trailing_slashes(std::string_view path) {
    while (path.ends_with('/')) path.remove_suffix(1);
    return path;
}

// The words of one simple command; none when the command holds a separator or no word.
std::optional<std::vector<std::string>> simple_command_words(std::string_view command) {
    std::vector<std::string> words;
    for (ShellToken& token : tokenize_shell_words(command)) {
        auto* word = std::get_if<ShellWord>(&token);
        // A separator means more than one shell command, so the whole command is refused rather
        // than judged by its first part; "mkdir d && cd d" gives none.
        if (word == nullptr) return std::nullopt;
        words.push_back(std::move(word->text));
    }
    // An empty command, or one holding only an empty quoted string, yields no word; refusing it
    // here keeps the caller's words->front() valid.
    if (words.empty()) return std::nullopt;
    return words;
}

bool compiler_writes_target(std::span<const std::string> arguments, std::string_view target) {
    if (arguments.empty()) return false;
    std::optional<std::string_view> output;
    // Later -o options overwrite earlier ones, so the last one wins. Both "-o out" and "-oout" are
    // read, and "-o a -o $@" ends with "$@", which matches any target.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "-o") {
            // A trailing "-o" with nothing after it gives no output, so the answer is false.
            if (i + 1 == arguments.size()) return false;
            output = arguments[++i];
        } else if (word.size() > 2 && word.starts_with("-o")) {
            output = std::string_view(word).substr(2);
        }
    }
    // The output is compared as written, with no "./" removed.
    return output && (*output == target || is_target_form(*output));
}

bool is_plain_directory(std::string_view value) {
    if (value.empty() || value.starts_with('-')) return false;
    for (std::size_t i = 0; i < value.size();) {
        const utf8::Decoded decoded = utf8::decode_at(value, i);
        if (is_white_space(decoded.code_point) || kShellMetacharacters.find(decoded.code_point) != std::u32string_view::npos) {
            return false;
        }
        i += decoded.length;
    }
    return true;
}

std::optional<std::string> normalized_operand(std::string_view word, std::string_view target, OperandMode mode) {
    return mode.project ? normalize_mkdir_operand_in_project(word, target, *mode.project)
                        : normalize_mkdir_operand(word, target);
}

// "-p" and "--parents" are dropped only while options are allowed. After "--" every word is an
// operand, even one starting with '-'.
bool mkdir_creates_target(std::span<const std::string> arguments, std::string_view target, OperandMode mode) {
    std::vector<std::string_view> operands;
    bool options_allowed = true;
    for (const std::string& word : arguments) {
        if (options_allowed && (word == "-p" || word == "--parents")) continue;
        if (options_allowed && word == "--") {
            options_allowed = false;
            continue;
        }
        // An option this test does not know may change what is made.
        if (options_allowed && word.starts_with('-')) return false;
        operands.push_back(word);
    }
    if (operands.empty()) return false;
    std::vector<std::string> directories;
    for (std::string_view operand : operands) {
        std::optional<std::string> directory = normalized_operand(operand, target, mode);
        // One operand that cannot be read refuses the whole command, even when another operand
        // would match.
        if (!directory) return false;
        directories.push_back(std::move(*directory));
    }
    // Trailing slashes go first, then leading "./": "./build/" gives "./build" and then "build",
    // which equals the target "build".
    return std::ranges::any_of(directories, [&](const std::string& directory) {
        return without_leading_dot_slashes(without_trailing_slashes(directory)) == target;
    });
}

bool touch_creates_target(std::span<const std::string> arguments, std::string_view target) {
    if (arguments.empty()) return false;
    // Only one leading "--" is taken as the end of options. "touch -- -x" leaves the operand "-x",
    // which the next check refuses.
    const std::span<const std::string> operands = arguments.front() == "--" ? arguments.subspan(1) : arguments;
    if (operands.empty()) return false;
    if (std::ranges::any_of(operands, [](const std::string& word) { return word.starts_with('-'); })) return false;
    return std::ranges::any_of(operands, [&](const std::string& word) {
        const std::string_view path = without_leading_dot_slashes(word);
        // The path is compared with its leading "./" removed, so "./out" matches the target "out".
        return path == target || is_target_form(path);
    });
}

// Whether some variable the expansion read is also given a target-specific value, which the
// recipe would see instead of the global one.
bool reads_target_specific_variable(const project::Expansion& expansion, const project::Project& project) {
    const project::ProjectVariables& variables = project::project_variables(project);
    // Each step of the trace names a variable that the expansion read. It counts as overridden
    // when any of its project definitions is limited to targets.
    return std::ranges::any_of(expansion.trace, [&](const project::DefinitionStep& step) {
        auto variable = variables.find(step.name);
        if (variable == variables.end()) return false;
        return std::ranges::any_of(variable->second.definitions,
                                   [](const project::ProjectDefinition& definition) { return definition.targets.has_value(); });
    });
}

}  // namespace

std::optional<std::string> normalize_mkdir_operand(std::string_view word, std::string_view target) {
    // A target form is replaced by the target itself, so the plain-path test then applies to the
    // target's own name. Any other '$' is refused because no value is known; "$(OUT)" gives none.
    std::string value(is_target_form(word) ? target : word);
    if (!is_target_form(word) && word.find('$') != std::string_view::npos) return std::nullopt;
    if (!is_plain_directory(value)) return std::nullopt;
    return value;
}

std::optional<std::string> normalize_mkdir_operand_in_project(std::string_view word, std::string_view target,
                                                              const project::Project& project) {
    // An operand with no reference, or only a target form, needs no expansion and is read
    // statically.
    if (is_target_form(word) || word.find('$') == std::string_view::npos) return normalize_mkdir_operand(word, target);
    project::Expansion expansion = project::expand(project.scope, word);
    // A target-specific value is tested before the expanded value, so a reference that could
    // differ per target is refused even when it expands.
    if (reads_target_specific_variable(expansion, project) || !expansion.value) return std::nullopt;
    if (!is_plain_directory(*expansion.value)) return std::nullopt;
    return std::move(*expansion.value);
}

bool recipe_creates_target(std::string_view command, std::string_view target, OperandMode mode) {
    // A command in which no known program part could appear as a word cannot create the target, so
    // tokenizing is skipped.
    if (std::ranges::none_of(kProgramParts, [&](std::string_view part) { return may_hold_word(command, part); })) {
        return false;
    }
    const std::optional<std::vector<std::string>> words = simple_command_words(command);
    if (!words) return false;
    const std::string& program = words->front();
    // Every known program name is 2 to 7 bytes long ("cc" to "clang++"), so any other length is
    // rejected before the table lookups.
    if (program.size() < 2 || program.size() > 7) return false;
    const std::span<const std::string> arguments = std::span(*words).subspan(1);
    if (std::ranges::find(kCompilers, program) != kCompilers.end()) return compiler_writes_target(arguments, target);
    if (program == "mkdir") return mkdir_creates_target(arguments, target, mode);
    if (program == "touch") return touch_creates_target(arguments, target);
    return false;
}

}  // namespace oxle::rules
