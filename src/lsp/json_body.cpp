#include "lsp/json_body.h"

#include <algorithm>
#include <optional>

namespace oxle::lsp {

namespace {

struct BodyPosition {
    std::size_t line;
    std::size_t column;
};

// The place of the bracket that first opens a level deeper than the limit, counting only brackets
// outside strings. Called once the parser has stopped there, so the body is well formed up to it.
std::optional<BodyPosition> first_excess_bracket(std::string_view body, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t line = 1;
    std::size_t line_start = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '\n':
                ++line;
                line_start = i + 1;
                break;
            case '[':
            case '{':
                if (++depth > limit) return BodyPosition{line, i - line_start + 1};
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return std::nullopt;
}

// Reads a decimal number at `at`, moving past it.
std::optional<std::size_t> read_number(std::string_view text, std::size_t& at) {
    std::size_t value = 0;
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') value = value * 10 + static_cast<std::size_t>(text[at++] - '0');
    if (at == start) return std::nullopt;
    return value;
}

// The line and column of the byte after the first `consumed` bytes, as the reader counts them.
BodyPosition position_after(std::string_view body, std::size_t consumed) {
    const std::string_view read = body.substr(0, consumed);
    const std::size_t last_feed = read.rfind('\n');
    const auto line = static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n')) + 1;
    return BodyPosition{line, last_feed == std::string_view::npos ? consumed : consumed - last_feed - 1};
}

// The reader's syntax errors read "[json.exception.parse_error.N] parse error at line L, column C:
// description" and become "description at line L column C". Its other errors (a number too large
// for a double) carry no place: the place is then where reading stopped.
std::string describe_parse_error(std::string_view what, std::string_view body, std::size_t consumed) {
    constexpr std::string_view kLine = "at line ";
    constexpr std::string_view kColumn = ", column ";
    std::size_t at = what.find(kLine);
    if (at != std::string_view::npos) {
        at += kLine.size();
        auto line = read_number(what, at);
        if (line && what.substr(at, kColumn.size()) == kColumn) {
            at += kColumn.size();
            auto column = read_number(what, at);
            if (column && what.substr(at, 2) == ": ") {
                return fmt::format("{} at line {} column {}", what.substr(at + 2), *line, *column);
            }
        }
    }
    const std::size_t tag_end = what.find("] ");
    const std::string_view description = tag_end == std::string_view::npos ? what : what.substr(tag_end + 2);
    const BodyPosition stopped = position_after(body, consumed);
    return fmt::format("{} at line {} column {}", description, stopped.line, stopped.column);
}

// Builds the value as the reader's own DOM builder does, refusing to open a level past the limit.
class BoundedDomBuilder {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    BoundedDomBuilder(json& root, std::string_view body) : inner_(root, false), body_(body) {}

    bool null() { return inner_.null(); }
    bool boolean(bool value) { return inner_.boolean(value); }
    bool number_integer(number_integer_t value) { return inner_.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return inner_.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) { return inner_.number_float(value, text); }
    bool string(string_t& value) { return inner_.string(value); }
    bool binary(binary_t& value) { return inner_.binary(value); }
    bool start_object(std::size_t size) { return enter() && inner_.start_object(size); }
    bool key(string_t& value) { return inner_.key(value); }
    bool end_object() {
        --depth_;
        return inner_.end_object();
    }
    bool start_array(std::size_t size) { return enter() && inner_.start_array(size); }
    bool end_array() {
        --depth_;
        return inner_.end_array();
    }
    bool parse_error(std::size_t consumed, const std::string&, const nlohmann::detail::exception& error) {
        error_ = describe_parse_error(error.what(), body_, consumed);
        return false;
    }

    bool too_deep() const { return too_deep_; }
    const std::optional<std::string>& error() const { return error_; }

private:
    bool enter() {
        if (++depth_ <= kMaxJsonDepth) return true;
        too_deep_ = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<json> inner_;
    std::string_view body_;
    std::size_t depth_ = 0;
    bool too_deep_ = false;
    std::optional<std::string> error_;
};

}  // namespace

Result<json> parse_json_body(std::string_view body) {
    json root;
    BoundedDomBuilder builder(root, body);
    const bool parsed = json::sax_parse(body.begin(), body.end(), &builder);
    if (parsed) return root;
    if (builder.too_deep()) {
        const BodyPosition at = first_excess_bracket(body, kMaxJsonDepth).value_or(BodyPosition{1, 1});
        return std::unexpected(
            Error::format("nesting deeper than {} levels at line {} column {}", kMaxJsonDepth, at.line, at.column));
    }
    return std::unexpected(Error(builder.error().value_or("invalid JSON at line 1 column 1")));
}

std::string compact_json_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace oxle::lsp
