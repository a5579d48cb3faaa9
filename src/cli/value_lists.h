#pragma once
// The closed word lists that options take their values from. Each enumeration's
// words are listed in declaration order, which is also the order shown to users.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "runner/run_options.h"

namespace oxle::cli {

// A list of words as the command line sees it: the words in order and the word
// used when the option is absent, if any.
struct ValueList {
    std::span<const std::string_view> words;
    std::optional<std::string_view> default_word;
};

// The report format and exit threshold belong to the runner; the command line
// only names their words.
using runner::FailOn;
using runner::OutputFormat;
enum class ColorChoice { Auto, Always, Never };
enum class ConfigOutput { Toml, Json };
enum class Shell { Bash, Elvish, Fish, Powershell, Zsh };

inline constexpr std::array<std::string_view, 4> kOutputFormatWords{"text", "json", "sarif", "github"};
inline constexpr std::array<std::string_view, 4> kFailOnWords{"any", "warning", "error", "never"};
inline constexpr std::array<std::string_view, 3> kColorChoiceWords{"auto", "always", "never"};
inline constexpr std::array<std::string_view, 2> kConfigOutputWords{"toml", "json"};
inline constexpr std::array<std::string_view, 5> kShellWords{"bash", "elvish", "fish", "powershell", "zsh"};
// The two spellings a boolean option value may take.
inline constexpr std::array<std::string_view, 2> kBooleanWords{"true", "false"};

inline constexpr ValueList kOutputFormatList{kOutputFormatWords, "text"};
inline constexpr ValueList kFailOnList{kFailOnWords, "any"};
inline constexpr ValueList kColorChoiceList{kColorChoiceWords, "auto"};
inline constexpr ValueList kConfigOutputList{kConfigOutputWords, "toml"};
inline constexpr ValueList kShellList{kShellWords, std::nullopt};
inline constexpr ValueList kBooleanList{kBooleanWords, std::nullopt};

// Index of the first word equal to `text` (exact, case-sensitive), or none.
std::optional<std::size_t> find_word(const ValueList& list, std::string_view text);

// The enumerator whose word is `text`; enumerators are numbered like their words.
template <class E>
std::optional<E> parse_word(const ValueList& list, std::string_view text) {
    if (auto index = find_word(list, text)) return static_cast<E>(*index);
    return std::nullopt;
}

// The word of an enumerator of the given list.
template <class E>
std::string_view word_of(const ValueList& list, E value) {
    return list.words[static_cast<std::size_t>(value)];
}

}  // namespace oxle::cli
