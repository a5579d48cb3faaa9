#pragma once
// What the batch runner hands to the rules when a path cannot be read or a file is not valid UTF-8.

#include <cstdint>
#include <string>
#include <variant>

namespace oxle::lint {

enum class UnreadableKind : std::uint8_t { File = 0, Directory = 1, OtherPath = 2 };

// A path that cannot be read; `error` is the operating system's message text.
struct Unreadable {
    UnreadableKind kind = UnreadableKind::File;
    std::string error;
    bool operator==(const Unreadable&) const = default;
};

// The first byte that is not valid UTF-8: 1-based line, and the column just after the valid
// characters before it.
struct InvalidUtf8 {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    bool operator==(const InvalidUtf8&) const = default;
};

using ReadIssue = std::variant<Unreadable, InvalidUtf8>;

}  // namespace oxle::lint
