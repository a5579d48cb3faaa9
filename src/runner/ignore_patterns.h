#pragma once
// One ignore file (".gitignore", ".ignore", git's exclude files) read with git's rules: comments,
// "!" negation, trailing "/" for directories only, anchoring by a leading or inner "/", "*", "?",
// "**", bracket classes and backslash escapes. Matching works on bytes and respects letter case.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace oxle::runner {

enum class IgnoreMatch : std::uint8_t { None, Ignore, Whitelist };

// One step of a compiled glob; matched by a state-set simulation, so no pattern can make
// matching take more than (pattern length x path length) steps.
struct GlobToken {
    enum class Kind : std::uint8_t { Byte, AnyByte, Class, Star, StarStar } kind;
    unsigned char byte = 0;       // Byte
    std::uint32_t class_index = 0;  // Class: index into IgnorePattern::classes
    // StarStar written as a whole component before a "/": may also match nothing together with
    // that "/" ("a/**/b" matches "a/b").
    bool skips_next_slash = false;
};

// The bytes one bracket class accepts (never "/"), as a 256-bit set.
struct ByteClass {
    std::uint64_t bits[4] = {0, 0, 0, 0};
    bool contains(unsigned char c) const { return (bits[c >> 6] >> (c & 63)) & 1U; }
    void add(unsigned char c) { bits[c >> 6] |= std::uint64_t{1} << (c & 63); }
};

struct IgnorePattern {
    std::string text;                // the glob after "!", the anchoring "/" and the trailing "/"
    bool negated = false;            // "!pattern": a match re-includes
    bool directories_only = false;   // "pattern/"
    bool basename_only = false;      // no "/" left: matched against the last component only
    bool never_matches = false;      // a malformed class or a trailing lone backslash
    enum class Shape : std::uint8_t { Literal, StarSuffix, General } shape = Shape::General;
    std::vector<GlobToken> tokens;
    std::vector<ByteClass> classes;
};

// Compiles the glob `text` as git's matcher reads it with "/" significant.
void compile_glob(IgnorePattern& pattern);

// Whether the compiled glob of `pattern` matches the whole of `path`.
bool glob_matches(const IgnorePattern& pattern, std::string_view path);

// The patterns of one ignore file, in file order.
class IgnorePatternList {
public:
    IgnorePatternList() = default;
    // Reads the file's text: a leading UTF-8 byte-order mark, CR before LF, blank lines, "#"
    // comments and unescaped trailing spaces are dropped as git drops them.
    static IgnorePatternList parse(std::string_view text);

    bool empty() const { return patterns_.empty(); }
    const std::vector<IgnorePattern>& patterns() const { return patterns_; }

    // The verdict of the last pattern matching `relative_path` ("/"-separated, relative to the
    // directory the file governs, no leading or trailing "/"); None when no pattern matches.
    IgnoreMatch match(std::string_view relative_path, bool is_directory) const;

private:
    std::vector<IgnorePattern> patterns_;
};

// Parses one line of an ignore file (without its line end); false for blanks and comments.
bool parse_ignore_line(std::string_view line, IgnorePattern& pattern);

}  // namespace oxle::runner
