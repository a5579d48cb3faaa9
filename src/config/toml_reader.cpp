/*
 * Parses in two stages: the lexical nesting bound is checked first, then toml++ parses the text
 * and the tree is converted recursively into Value, with depth checked again on every table and
 * array. Errors from either stage carry the reader's line and column. find_top_level_value reuses
 * the same parse and maps the node's recorded source region back to byte offsets in the original
 * text.
 */
#include "config/toml_reader.h"

#include <algorithm>
#include <sstream>

#include <toml++/toml.h>

#include "base/utf8.h"
#include "config/toml_nesting.h"

namespace oxle::config {
namespace {

Error nesting_error(std::size_t line, std::size_t column) {
    return Error::format("TOML tables and arrays nested deeper than {} levels at line {}, column {}", kMaxNesting,
                         line, column);
}

// Dates and times keep the text the library's stream output prints for them.
template <class T>
DateTime date_time_text(const T& value) {
    std::ostringstream out;
    out << value;
    return DateTime{out.str()};
}

Result<Value> convert(const toml::node& node, std::size_t depth);

// Keys of a parsed table are unique, so insert_or_assign never replaces; the first failing child
// stops conversion and its error is passed up unchanged.
Result<Value> convert_table(const toml::table& table, std::size_t depth) {
    Table out;
    for (const auto& [key, node] : table) {
        auto value = convert(node, depth + 1);
        if (!value) return std::unexpected(std::move(value.error()));
        out.insert_or_assign(std::string(key.str()), std::move(*value));
    }
    return Value(std::move(out));
}

Result<Value> convert_array(const toml::array& array, std::size_t depth) {
    Array out;
    out.reserve(array.size());
    for (const toml::node& node : array) {
        auto value = convert(node, depth + 1);
        if (!value) return std::unexpected(std::move(value.error()));
        out.push_back(std::move(*value));
    }
    return Value(std::move(out));
}

// `depth` counts the tables and arrays above the node; the root table has depth 0.
Result<Value> convert(const toml::node& node, std::size_t depth) {
    // Only tables and arrays are bounded; scalars may sit at any depth. The root is converted at
    // depth 0 without this check, so a container at depth 64 passes and one at 65 fails.
    if ((node.is_table() || node.is_array()) && depth > kMaxNesting) {
        const auto& where = node.source().begin;
        return std::unexpected(nesting_error(where.line, where.column));
    }
    switch (node.type()) {
        case toml::node_type::table: return convert_table(*node.as_table(), depth);
        case toml::node_type::array: return convert_array(*node.as_array(), depth);
        case toml::node_type::string: return Value(std::string(node.as_string()->get()));
        case toml::node_type::integer: return Value(node.as_integer()->get());
        case toml::node_type::floating_point: return Value(node.as_floating_point()->get());
        case toml::node_type::boolean: return Value(node.as_boolean()->get());
        case toml::node_type::date: return Value(date_time_text(node.as_date()->get()));
        case toml::node_type::time: return Value(date_time_text(node.as_time()->get()));
        case toml::node_type::date_time: return Value(date_time_text(node.as_date_time()->get()));
        // A none node has no value to convert and falls through to the error below.
        case toml::node_type::none: break;
    }
    return std::unexpected(Error("TOML value of an unknown kind"));
}

// The lexical bound runs first so deeply nested text never reaches the recursive parser;
// toml::parse reports syntax errors by throwing, which this build catches.
Result<toml::table> parse_document(std::string_view text) {
    if (auto excess = find_excess_nesting(text, kMaxNesting)) {
        return std::unexpected(nesting_error(excess->line, excess->column));
    }
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& error) {
        const auto& where = error.source().begin;
        return std::unexpected(Error::format("TOML syntax error at line {}, column {}: {}", where.line, where.column,
                                             utf8::decode_lossy(error.description())));
    }
}

// The byte offset of a reader position: lines counted by line feeds from 1, columns in characters
// from 1, a leading byte-order mark not counted. A position past its line stops at the line end.
std::size_t byte_offset(std::string_view text, const toml::source_position& where) {
    std::size_t offset = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (std::size_t line = 1; line < where.line && offset < text.size(); ++line) {
        std::size_t feed = text.find('\n', offset);
        offset = feed == std::string_view::npos ? text.size() : feed + 1;
    }
    for (std::size_t column = 1; column < where.column && offset < text.size() && text[offset] != '\n'; ++column) {
        offset += utf8::sequence_length(static_cast<unsigned char>(text[offset]));
    }
    // A character step past a truncated sequence at the end of the text can overshoot; this clamps
    // it.
    return std::min(offset, text.size());
}

}  // namespace

Result<Table> parse_toml(std::string_view text) {
    auto document = parse_document(text);
    if (!document) return std::unexpected(std::move(document.error()));
    auto root = convert_table(*document, 0);
    if (!root) return std::unexpected(std::move(root.error()));
    return std::move(root->as_table());
}

Result<std::optional<ValueSpan>> find_top_level_value(std::string_view text, std::string_view key) {
    auto document = parse_document(text);
    if (!document) return std::unexpected(std::move(document.error()));
    // Looks up the exact key in the root table only; a dotted key is not split into a path.
    const toml::node* node = document->get(key);
    if (!node) return std::optional<ValueSpan>();
    const toml::source_region& source = node->source();
    std::size_t begin = byte_offset(text, source.begin);
    // Keeps the span non-negative if the end position maps to an earlier byte than the start.
    std::size_t end = std::max(begin, byte_offset(text, source.end));
    return std::optional<ValueSpan>(ValueSpan{node->is_table(), begin, end});
}

}  // namespace oxle::config
