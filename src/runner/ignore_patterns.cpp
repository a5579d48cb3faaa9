/*
 * Parses ignore-file text into patterns and matches relative paths against them with git's glob
 * rules. IgnorePatternList::parse splits the text into lines, and parse_ignore_line strips
 * comments, trailing spaces, a leading "!", a trailing "/" and a leading "/". compile_glob then
 * turns what is left into GlobTokens, with a ByteClass set for each bracket expression.
 * glob_matches compares Literal and StarSuffix shapes directly and runs every other pattern as a
 * set of token states advanced byte by byte. IgnorePatternList::match tries the patterns from last
 * to first, so a later line overrides an earlier one.
 */
#include "runner/ignore_patterns.h"

#include <algorithm>

namespace oxle::runner {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The byte at `i`, or 0 past the end (the bracket parser reads ahead like git's C code does).
unsigned char byte_at(std::string_view text, std::size_t i) {
    // Returning 0 lets parse_bracket read one byte ahead without a bounds check, because its loop
    // tests p against the size before it uses the byte.
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
}

bool in_range(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

// The ASCII members of one "[:name:]" class; false for a name git does not know.
bool add_named_class(std::string_view name, ByteClass& set) {
    using Test = bool (*)(unsigned char);
    // The tests cover ASCII only, and `c | 0x20` folds upper case onto lower, so 'A' (0x41)
    // becomes 'a' (0x61). Bytes 128 and above never join a named class.
    static constexpr std::pair<std::string_view, Test> kClasses[] = {
        {"alnum", [](unsigned char c) { return in_range(c, '0', '9') || in_range(c | 0x20, 'a', 'z'); }},
        {"alpha", [](unsigned char c) { return in_range(c | 0x20, 'a', 'z'); }},
        {"blank", [](unsigned char c) { return c == ' ' || c == '\t'; }},
        {"cntrl", [](unsigned char c) { return c < 0x20 || c == 0x7F; }},
        {"digit", [](unsigned char c) { return in_range(c, '0', '9'); }},
        {"graph", [](unsigned char c) { return in_range(c, 0x21, 0x7E); }},
        {"lower", [](unsigned char c) { return in_range(c, 'a', 'z'); }},
        {"print", [](unsigned char c) { return in_range(c, 0x20, 0x7E); }},
        {"punct", [](unsigned char c) {
             return in_range(c, 0x21, 0x7E) && !in_range(c, '0', '9') && !in_range(c | 0x20, 'a', 'z');
         }},
        {"space", [](unsigned char c) { return c == ' ' || in_range(c, '\t', '\r'); }},
        {"upper", [](unsigned char c) { return in_range(c, 'A', 'Z'); }},
        {"xdigit", [](unsigned char c) { return in_range(c, '0', '9') || in_range(c | 0x20, 'a', 'f'); }},
    };
    for (const auto& [class_name, test] : kClasses) {
        if (class_name != name) continue;
        for (unsigned c = 0; c < 128; ++c) {
            if (test(static_cast<unsigned char>(c))) set.add(static_cast<unsigned char>(c));
        }
        return true;
    }
    // An unknown name such as "[:word:]" makes parse_bracket return npos, so the whole pattern
    // never matches.
    return false;
}

// Parses the bracket expression whose "[" is at `open`, the way git's matcher reads it: "!" or
// "^" negates, a "]" right after the opening (or the negation) is a member, "a-z" is a byte
// range, "\" escapes, "[:name:]" is a named class. Returns the offset after the closing "]", or
// npos for a malformed expression (which makes the whole pattern match nothing).
std::size_t parse_bracket(std::string_view text, std::size_t open, ByteClass& out) {
    // Members are gathered locally and copied to `out` only once the expression closes, so `out`
    // is left untouched when the expression is malformed.
    ByteClass set;
    std::size_t p = open + 1;
    unsigned char p_ch = byte_at(text, p);
    bool negated = p_ch == '!' || p_ch == '^';
    // The byte after the negation is the first member, so in "[!]a]" the "]" is a member and does
    // not close the expression.
    if (negated) p_ch = byte_at(text, ++p);
    unsigned char prev_ch = 0;
    do {
        if (p >= text.size()) return std::string_view::npos;
        if (p_ch == '\\') {
            if (++p >= text.size()) return std::string_view::npos;
            p_ch = byte_at(text, p);
            set.add(p_ch);
        } else if (p_ch == '-' && prev_ch != 0 && p + 1 < text.size() && text[p + 1] != ']') {
            p_ch = byte_at(text, ++p);
            if (p_ch == '\\') {
                if (++p >= text.size()) return std::string_view::npos;
                p_ch = byte_at(text, p);
            }
            // Every byte from the previous member up to the end byte joins the set, so "a-e" adds
            // 'a' to 'e'. For "z-a" the loop does not run, and only the 'z' already added remains.
            for (unsigned c = prev_ch; c <= p_ch; ++c) set.add(static_cast<unsigned char>(c));
            p_ch = 0;  // a range never starts another range
        } else if (p_ch == '[' && byte_at(text, p + 1) == ':') {
            std::size_t name_start = p + 2;
            std::size_t close = text.find(']', name_start);
            if (close == std::string_view::npos) return std::string_view::npos;
            // The first test rules out "[:]", where the ':' before "]" is the opening one.
            if (close < name_start + 1 || text[close - 1] != ':') {
                // No ":]": the "[" is an ordinary member and reading goes on after it.
                set.add('[');
                p_ch = '[';
            } else {
                if (!add_named_class(text.substr(name_start, close - 1 - name_start), set)) {
                    return std::string_view::npos;
                }
                // p moves to the class's own "]", and the step below reads the byte after it.
                // Setting p_ch to 0 keeps a following "-" from starting a range at the class.
                p = close;
                p_ch = 0;
            }
        } else {
            set.add(p_ch);
        }
        prev_ch = p_ch;
        p_ch = byte_at(text, ++p);
    } while (p_ch != ']');  // past the end reads as 0 and is caught above
    for (int word = 0; word < 4; ++word) out.bits[word] = negated ? ~set.bits[word] : set.bits[word];
    // '/' is 47, so it is bit 47 of word 0. Clearing it after negation keeps "[!a]" from matching
    // a slash.
    out.bits['/' >> 6] &= ~(std::uint64_t{1} << ('/' & 63));  // a class never matches "/"
    return p + 1;
}

// git's trailing-space rule: spaces at the end go unless the first of them is escaped.
std::string_view trim_trailing_spaces(std::string_view line) {
    std::size_t cut = std::string_view::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ') {
            if (cut == std::string_view::npos) cut = i;
            continue;
        }
        if (line[i] == '\\') {
            // A lone "\" at the end leaves the line as it is, and compile_glob then marks the
            // pattern as never matching.
            if (++i >= line.size()) return line;
        }
        cut = std::string_view::npos;
    }
    return cut == std::string_view::npos ? line : line.substr(0, cut);
}

bool is_star(const GlobToken& token) {
    return token.kind == GlobToken::Kind::Star || token.kind == GlobToken::Kind::StarStar;
}

// Adds the states reachable without reading a byte; `states` has one entry per token plus the
// accepting end, and the moves only go forward, so one ascending pass suffices.
void close_states(const std::vector<GlobToken>& tokens, std::vector<char>& states) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!states[i] || !is_star(tokens[i])) continue;
        states[i + 1] = 1;
        if (tokens[i].skips_next_slash) states[i + 2] = 1;
    }
}

// Most ignore patterns are a plain name ("build") or a star before one ("*.o"); they are
// compared directly instead of through the state simulation.
IgnorePattern::Shape shape_of(const std::vector<GlobToken>& tokens) {
    // An empty token list counts as Literal and then matches only an empty path. Returning at this
    // point also keeps front() from reading an empty list.
    auto is_byte = [](const GlobToken& token) { return token.kind == GlobToken::Kind::Byte; };
    if (std::all_of(tokens.begin(), tokens.end(), is_byte)) return IgnorePattern::Shape::Literal;
    if (tokens.front().kind == GlobToken::Kind::Star && std::all_of(tokens.begin() + 1, tokens.end(), is_byte)) {
        return IgnorePattern::Shape::StarSuffix;
    }
    return IgnorePattern::Shape::General;
}

// Whether `path` ends with the bytes of tokens[first..].
bool ends_with_bytes(const std::vector<GlobToken>& tokens, std::size_t first, std::string_view path) {
    const std::size_t count = tokens.size() - first;
    if (path.size() < count) return false;
    const std::size_t offset = path.size() - count;
    for (std::size_t i = 0; i < count; ++i) {
        if (static_cast<unsigned char>(path[offset + i]) != tokens[first + i].byte) return false;
    }
    return true;
}

}  // namespace

void compile_glob(IgnorePattern& pattern) {
    const std::string_view text = pattern.text;
    pattern.tokens.clear();
    pattern.classes.clear();
    pattern.never_matches = false;
    for (std::size_t p = 0; p < text.size();) {
        const char c = text[p];
        if (c == '\\') {
            if (p + 1 >= text.size()) {
                pattern.never_matches = true;
                return;
            }
            pattern.tokens.push_back({GlobToken::Kind::Byte, static_cast<unsigned char>(text[p + 1])});
            p += 2;
        } else if (c == '?') {
            pattern.tokens.push_back({GlobToken::Kind::AnyByte});
            ++p;
        } else if (c == '*') {
            std::size_t end = text.find_first_not_of('*', p);
            if (end == std::string_view::npos) end = text.size();
            const bool starts_component = p == 0 || text[p - 1] == '/';
            const bool ends_component = end == text.size() || text[end] == '/' ||
                                        (text[end] == '\\' && end + 1 < text.size() && text[end + 1] == '/');
            if (end - p >= 2 && starts_component && ends_component) {
                const bool before_slash = end < text.size() && text[end] == '/';
                pattern.tokens.push_back({GlobToken::Kind::StarStar, 0, 0, before_slash});
            } else {
                pattern.tokens.push_back({GlobToken::Kind::Star});
            }
            p = end;
        } else if (c == '[') {
            ByteClass set;
            std::size_t next = parse_bracket(text, p, set);
            if (next == std::string_view::npos) {
                pattern.never_matches = true;
                return;
            }
            pattern.tokens.push_back(
                {GlobToken::Kind::Class, 0, static_cast<std::uint32_t>(pattern.classes.size())});
            pattern.classes.push_back(set);
            p = next;
        } else {
            pattern.tokens.push_back({GlobToken::Kind::Byte, static_cast<unsigned char>(c)});
            ++p;
        }
    }
    // The early returns above leave shape unchanged, which does not matter because glob_matches
    // tests never_matches before it looks at shape.
    pattern.shape = shape_of(pattern.tokens);
}

bool glob_matches(const IgnorePattern& pattern, std::string_view path) {
    if (pattern.never_matches) return false;
    const std::vector<GlobToken>& tokens = pattern.tokens;
    switch (pattern.shape) {
        case IgnorePattern::Shape::Literal:
            return path.size() == tokens.size() && ends_with_bytes(tokens, 0, path);
        case IgnorePattern::Shape::StarSuffix:
            return ends_with_bytes(tokens, 1, path) &&
                   path.find('/') >= path.size() - (tokens.size() - 1);
        case IgnorePattern::Shape::General: break;
    }
    std::vector<char> states(tokens.size() + 2, 0);
    std::vector<char> next(tokens.size() + 2, 0);
    states[0] = 1;
    close_states(tokens, states);
    // Every byte advances all active states at once. For "a*c" on "abc", 'a' activates the star
    // and 'c', 'b' keeps them, and 'c' reaches the end.
    for (char raw : path) {
        const auto c = static_cast<unsigned char>(raw);
        std::fill(next.begin(), next.end(), 0);
        bool alive = false;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (!states[i]) continue;
            const GlobToken& token = tokens[i];
            std::size_t target = i + 1;
            bool moves = false;
            switch (token.kind) {
                case GlobToken::Kind::Byte: moves = c == token.byte; break;
                case GlobToken::Kind::AnyByte: moves = c != '/'; break;
                case GlobToken::Kind::Class: moves = pattern.classes[token.class_index].contains(c); break;
                case GlobToken::Kind::Star: moves = c != '/'; target = i; break;
                case GlobToken::Kind::StarStar: moves = true; target = i; break;
            }
            if (moves) {
                next[target] = 1;
                alive = true;
            }
        }
        // When no state is active, no later byte can revive one, so the match fails at once.
        if (!alive) return false;
        close_states(tokens, next);
        states.swap(next);
    }
    return states[tokens.size()] != 0;
}

bool parse_ignore_line(std::string_view line, IgnorePattern& pattern) {
    if (line.empty() || line.front() == '#') return false;
    line = trim_trailing_spaces(line);
    pattern = IgnorePattern{};
    if (!line.empty() && line.front() == '!') {
        pattern.negated = true;
        line.remove_prefix(1);
    }
    if (!line.empty() && line.back() == '/') {
        pattern.directories_only = true;
        line.remove_suffix(1);
    }
    // basename_only is decided before the leading "/" is removed. So "/build" and "a/b" match only
    // the whole relative path, while "build" matches a name at any depth.
    pattern.basename_only = line.find('/') == std::string_view::npos;
    if (!line.empty() && line.front() == '/') line.remove_prefix(1);  // anchored: one "/" only
    pattern.text = std::string(line);
    compile_glob(pattern);
    return true;
}

IgnorePatternList IgnorePatternList::parse(std::string_view text) {
    IgnorePatternList list;
    if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // A "\r" is dropped only before a "\n", so a last line that has no newline keeps its
        // trailing "\r".
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        IgnorePattern pattern;
        if (parse_ignore_line(line, pattern)) list.patterns_.push_back(std::move(pattern));
    }
    return list;
}

IgnoreMatch IgnorePatternList::match(std::string_view relative_path, bool is_directory) const {
    std::size_t slash = relative_path.rfind('/');
    std::string_view basename = slash == std::string_view::npos ? relative_path : relative_path.substr(slash + 1);
    for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
        // A directory-only pattern is skipped for files, so "build/" never ignores a file named
        // build.
        if (it->directories_only && !is_directory) continue;
        const bool matched = it->basename_only ? glob_matches(*it, basename) : glob_matches(*it, relative_path);
        if (matched) return it->negated ? IgnoreMatch::Whitelist : IgnoreMatch::Ignore;
    }
    return IgnoreMatch::None;
}

}  // namespace oxle::runner
