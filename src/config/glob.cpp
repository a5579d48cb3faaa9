#include "config/glob.h"

#include <string>
#include <vector>

namespace oxle::config {
namespace {

std::string prepared_pattern(std::string_view pattern) {
    std::string out(pattern);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    if (out.size() >= 2 && out.starts_with("./")) out.erase(0, 2);
    return out;
}

// Rows of the match table: row(p)[t] tells whether pattern[p..] matches text[t..]. A row only
// reads the rows of the next three pattern positions, so four rows are kept at a time, which
// bounds the work by pattern length times text length whatever the stars.
class MatchRows {
public:
    explicit MatchRows(std::size_t text_size) {
        for (auto& row : rows_) row.assign(text_size + 1, 0);
    }
    std::vector<unsigned char>& at(std::size_t p) { return rows_[p % 4]; }

private:
    std::vector<unsigned char> rows_[4];
};

bool matches(std::string_view pattern, std::string_view text) {
    const std::size_t n = text.size();
    MatchRows rows(n);
    for (std::size_t p = pattern.size() + 1; p-- > 0;) {
        std::vector<unsigned char>& row = rows.at(p);
        if (p == pattern.size()) {
            row.assign(n + 1, 0);
            row[n] = 1;
            continue;
        }
        const bool double_star = pattern[p] == '*' && p + 1 < pattern.size() && pattern[p + 1] == '*';
        const bool star_slash = double_star && p + 2 < pattern.size() && pattern[p + 2] == '/';
        // Columns right to left, since a star consuming a byte continues from (p, t + 1).
        for (std::size_t t = n + 1; t-- > 0;) {
            const bool more = t < n;
            bool result;
            if (double_star) {
                result = (star_slash && rows.at(p + 3)[t]) || rows.at(p + 2)[t] || (more && row[t + 1]);
            } else if (pattern[p] == '*') {
                result = rows.at(p + 1)[t] || (more && text[t] != '/' && row[t + 1]);
            } else if (pattern[p] == '?') {
                result = more && text[t] != '/' && rows.at(p + 1)[t + 1];
            } else {
                result = more && text[t] == pattern[p] && rows.at(p + 1)[t + 1];
            }
            row[t] = result;
        }
    }
    return rows.at(0)[0];
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
    std::string prepared = prepared_pattern(pattern);
    if (prepared.find_first_of("*?") == std::string::npos) return prepared == text;
    return matches(prepared, text);
}

}  // namespace oxle::config
