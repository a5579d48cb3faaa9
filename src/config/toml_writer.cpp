#include "config/toml_writer.h"

#include <cstdint>

#include <fmt/format.h>

#include "base/utf8.h"

namespace oxle::config {
namespace {

// Characters that print nothing visible, or move text about, when a terminal shows them.
bool is_invisible(char32_t c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || (c >= 0xE0000 && c <= 0xE007F);
}

bool needs_unicode_escape(char32_t c) {
    // C0 controls, DEL and the C1 range; those without a short escape above get a numeric one.
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    return control || is_invisible(c);
}

void append_escaped(std::string& out, char32_t c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\f': out += "\\f"; return;
        case '\r': out += "\\r"; return;
        default: break;
    }
    if (!needs_unicode_escape(c)) {
        utf8::append(out, c);
    } else if (c <= 0xFFFF) {
        out += fmt::format("\\u{:04X}", static_cast<std::uint32_t>(c));
    } else {
        out += fmt::format("\\U{:08X}", static_cast<std::uint32_t>(c));
    }
}

bool is_bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The shortest text that reads back to the same double, with a fraction or exponent so that it
// stays a float ("1.0", not "1").
std::string float_text(double number) {
    // fmt's plain format prints the shortest round-tripping form. Example: 1.0 prints "1" and
    // gains ".0"; "1e+20" keeps its exponent, and "inf" or "nan" contain "n" and are left as they
    // are.
    std::string text = fmt::format("{}", number);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

template <class Items, class Write>
std::string joined(const Items& items, std::string_view open, std::string_view close, Write write) {
    std::string out(open);
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ", ";
        first = false;
        out += write(item);
    }
    out += close;
    return out;
}

std::string inline_table_text(const Table& table) {
    // Without this, joined would give "{  }" for an empty table.
    if (table.empty()) return "{}";
    return joined(table, "{ ", " }",
                  [](const auto& entry) { return toml_key(entry.first) + " = " + toml_value_text(entry.second); });
}

}  // namespace

std::string toml_quoted_string(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        auto [c, length] = utf8::decode_at(text, i);
        append_escaped(out, c);
        i += length;
    }
    out += '"';
    return out;
}

std::string toml_key(std::string_view key) {
    // An empty key is never bare, and any non-ASCII byte fails the test, so both are quoted.
    bool bare = !key.empty();
    for (char c : key) bare = bare && is_bare_key_char(c);
    return bare ? std::string(key) : toml_quoted_string(key);
}

std::string toml_value_text(const Value& value) {
    if (value.is_string()) return toml_quoted_string(value.as_string());
    if (value.is_integer()) return fmt::format("{}", value.as_integer());
    if (value.is_float()) return float_text(value.as_float());
    if (value.is_boolean()) return value.as_boolean() ? "true" : "false";
    if (value.is_date_time()) return value.as_date_time().text;
    if (value.is_array()) return joined(value.as_array(), "[", "]", [](const Value& item) { return toml_value_text(item); });
    return inline_table_text(value.as_table());
}

std::string toml_value_display(const Value& value) {
    // Only strings lose their quotes; a nested string inside an array or table keeps its quoted
    // form.
    return value.is_string() ? value.as_string() : toml_value_text(value);
}

std::string display_toml_array(const std::vector<std::string>& items) {
    return joined(items, "[", "]", [](const std::string& item) { return toml_quoted_string(item); });
}

std::string display_inline_table(const std::map<std::string, std::string>& entries) {
    return joined(entries, "{", "}", [](const auto& entry) {
        return toml_quoted_string(entry.first) + " = " + toml_quoted_string(entry.second);
    });
}

}  // namespace oxle::config
