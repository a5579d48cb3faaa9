/*
 * Converts the TOML value of the global section into a GlobalConfig. Problems are carried as
 * Failure values, and the first one becomes an Error at the end. A table is read key by key: each
 * key is looked up in kFieldNames, refused when unknown or repeated, and converted by read_field
 * into its field of a default config. An array is read by position, element i going to the field
 * numbered i. describe_found_value names the offending value in type errors, escaping strings and
 * writing floats in plain decimal.
 */
#include "config/global_reader.h"

#include <array>
#include <bitset>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "base/utf8.h"

namespace oxle::config {
namespace {

// The keys in reader order; the field list of the unknown-key message follows this order.
enum Field : std::size_t {
    // The enumerator values index kFieldNames and give the positions in the array form, so both
    // must keep the same order; kFieldCount sizes both.
    kEnable, kDisable, kExtendEnable, kExtendDisable, kFixable, kUnfixable, kUnsafeFixes, kExclude,
    kInclude, kIncludePaths, kPredefinedVariables, kEntryTargets, kRespectGitignore, kDialect, kFieldCount
};

constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "enable", "disable", "extend-enable", "extend-disable", "fixable", "unfixable", "unsafe-fixes",
    "exclude", "include", "include-paths", "predefined-variables", "entry-targets", "respect-gitignore", "dialect",
};

// A failure before it becomes an Error: the problem and, when a value is at fault, its key path.
struct Failure {
    std::string message;
    // A dotted path from the global section down to the offending value, built outward as the
    // failure returns, for example "predefined-variables.CC".
    std::optional<std::string> key_path;
};

template <class T>
using Read = std::expected<T, Failure>;

// The failure starts with no key path; the callers that know the key add it.
std::unexpected<Failure> invalid_type(const Value& found, std::string_view expected) {
    return std::unexpected(Failure{fmt::format("invalid type: {}, expected {}", describe_found_value(found), expected), {}});
}

std::string quoted_escaped(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        auto [c, length] = utf8::decode_at(text, i);
        i += length;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                } else {
                    utf8::append(out, c);
                }
        }
    }
    out += '"';
    return out;
}

// Shortest round-trip digits written out in plain decimal, never with an exponent.
std::string plain_decimal(double number) {
    // fmt's default formatting gives the shortest text that reads back as the same double, which
    // may use an exponent, for example 1.5e-07.
    std::string shortest = fmt::format("{}", number);
    std::size_t e = shortest.find('e');
    if (e == std::string::npos) return shortest;
    int exponent = std::stoi(shortest.substr(e + 1));
    std::string mantissa = shortest.substr(0, e);
    std::string sign;
    if (mantissa.front() == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::size_t point = mantissa.find('.');
    int integer_digits = static_cast<int>(point == std::string::npos ? mantissa.size() : point);
    if (point != std::string::npos) mantissa.erase(point, 1);
    // new_point is where the decimal point lands once the exponent is removed. For 1.5e-07 the
    // digits are "15", integer_digits is 1 and new_point is -6, giving 0.00000015. For 1.5e+20,
    // new_point is 21, so "15" is padded with 19 zeros.
    int new_point = integer_digits + exponent;
    if (new_point <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-new_point), '0') + mantissa;
    if (new_point >= static_cast<int>(mantissa.size())) {
        return sign + mantissa + std::string(static_cast<std::size_t>(new_point) - mantissa.size(), '0');
    }
    return sign + mantissa.substr(0, new_point) + "." + mantissa.substr(new_point);
}

std::string float_text(double number) {
    if (std::isnan(number)) return "NaN";
    if (std::isinf(number)) return number > 0 ? "inf" : "-inf";
    std::string text = plain_decimal(number);
    // Whole numbers get ".0" so the text still reads as a float, so 3 becomes "3.0". NaN and the
    // infinities use fixed spellings.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

// A string, or a date-time taken as its text.
Read<std::string> read_string(const Value& value) {
    if (value.is_string()) return value.as_string();
    // A date-time is accepted wherever a string is, read as its text.
    if (value.is_date_time()) return value.as_date_time().text;
    return invalid_type(value, "a string");
}

Read<std::vector<std::string>> read_string_list(const Value& value) {
    if (!value.is_array()) return invalid_type(value, "a sequence");
    std::vector<std::string> out;
    out.reserve(value.as_array().size());
    for (const Value& element : value.as_array()) {
        auto text = read_string(element);
        if (!text) return std::unexpected(std::move(text.error()));
        out.push_back(std::move(*text));
    }
    return out;
}

Read<bool> read_bool(const Value& value) {
    if (value.is_boolean()) return value.as_boolean();
    return invalid_type(value, "a boolean");
}

Read<std::map<std::string, std::string>> read_string_map(const Value& value) {
    if (!value.is_table()) return invalid_type(value, "a map");
    std::map<std::string, std::string> out;
    for (const auto& [name, element] : value.as_table()) {
        auto text = read_string(element);
        // The map key becomes the key path; read_table then puts the field name in front of it.
        if (!text) return std::unexpected(Failure{std::move(text.error().message), name});
        out.emplace(name, std::move(*text));
    }
    return out;
}

// Moves a successful read into the field; on failure the field keeps its previous value.
template <class T>
Read<void> store(Read<T> read, T& field) {
    if (!read) return std::unexpected(std::move(read.error()));
    field = std::move(*read);
    return {};
}

// Converts one value into its field. A failure's key path is relative to the field.
Read<void> read_field(Field field, const Value& value, GlobalConfig& out) {
    switch (field) {
        // enable is an optional list, so it is assigned directly rather than through store, which
        // needs the read type and the field type to match.
        case kEnable: {
            auto list = read_string_list(value);
            if (!list) return std::unexpected(std::move(list.error()));
            out.enable = std::move(*list);
            return {};
        }
        case kDisable: return store(read_string_list(value), out.disable);
        case kExtendEnable: return store(read_string_list(value), out.extend_enable);
        case kExtendDisable: return store(read_string_list(value), out.extend_disable);
        case kFixable: return store(read_string_list(value), out.fixable);
        case kUnfixable: return store(read_string_list(value), out.unfixable);
        case kUnsafeFixes: return store(read_bool(value), out.unsafe_fixes);
        case kExclude: return store(read_string_list(value), out.exclude);
        case kInclude: return store(read_string_list(value), out.include);
        case kIncludePaths: return store(read_string_list(value), out.include_paths);
        case kPredefinedVariables: return store(read_string_map(value), out.predefined_variables);
        case kEntryTargets: return store(read_string_list(value), out.entry_targets);
        case kRespectGitignore: return store(read_bool(value), out.respect_gitignore);
        case kDialect: return store(read_string(value), out.dialect);
        // Not a key: find_field only returns indices below kFieldCount, and read_array stops below
        // it too.
        case kFieldCount: break;
    }
    return {};
}

std::optional<Field> find_field(std::string_view key) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (kFieldNames[i] == key) return static_cast<Field>(i);
    }
    return std::nullopt;
}

// Builds the field list for the unknown-key message, in reader order: "one of `enable`, `disable`,
// …".
std::string expected_field_list() {
    std::string out = "one of ";
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("`{}`", kFieldNames[i]);
    }
    return out;
}

Read<GlobalConfig> read_table(const Table& table) {
    GlobalConfig out = GlobalConfig::defaults();
    std::bitset<kFieldCount> seen;
    for (const auto& [key, value] : table) {
        auto field = find_field(key);
        if (!field) {
            return std::unexpected(Failure{fmt::format("unknown field `{}`, expected {}", key, expected_field_list()), {}});
        }
        // A key given a second time fails with "duplicate field"; seen records each field as it is
        // read.
        if (seen.test(*field)) return std::unexpected(Failure{fmt::format("duplicate field `{}`", key), {}});
        seen.set(*field);
        auto read = read_field(*field, value, out);
        if (!read) {
            Failure failure = std::move(read.error());
            // The field's key goes in front of any inner path. A non-string value under
            // predefined-variables key CC yields "predefined-variables.CC".
            failure.key_path = failure.key_path ? fmt::format("{}.{}", key, *failure.key_path) : key;
            return std::unexpected(std::move(failure));
        }
    }
    return out;
}

Read<GlobalConfig> read_array(const Array& array) {
    // More elements than fields fail up front, and fewer leave the rest at their defaults. For
    // example, [["a"], ["b"]] sets enable to ["a"] and disable to ["b"].
    if (array.size() > kFieldCount) {
        return std::unexpected(Failure{fmt::format("invalid length {}, expected fewer elements in array", array.size()), {}});
    }
    GlobalConfig out = GlobalConfig::defaults();
    for (std::size_t i = 0; i < array.size(); ++i) {
        auto read = read_field(static_cast<Field>(i), array[i], out);
        // In the array form the key path is dropped; only the message is kept.
        if (!read) return std::unexpected(Failure{std::move(read.error().message), {}});
    }
    return out;
}

Error to_error(const Failure& failure) {
    // The message comes first, then the key path on its own line when one is known; each part ends
    // in a newline.
    if (failure.key_path) return Error::format("{}\nin `{}`\n", failure.message, *failure.key_path);
    return Error::format("{}\n", failure.message);
}

}  // namespace

// Scalars are named with their text; arrays and tables only by kind. Any value that matches none
// of the earlier tests is reported as a map.
std::string describe_found_value(const Value& value) {
    if (value.is_string()) return "string " + quoted_escaped(value.as_string());
    if (value.is_date_time()) return "string " + quoted_escaped(value.as_date_time().text);
    if (value.is_integer()) return fmt::format("integer `{}`", value.as_integer());
    if (value.is_float()) return fmt::format("floating point `{}`", float_text(value.as_float()));
    if (value.is_boolean()) return fmt::format("boolean `{}`", value.as_boolean());
    if (value.is_array()) return "sequence";
    return "map";
}

// A table is read by key and an array by position; any other kind fails with a type error that
// expects struct GlobalConfig.
Result<GlobalConfig> read_global_config(Value value) {
    Read<GlobalConfig> read = value.is_table()   ? read_table(value.as_table())
                              : value.is_array() ? read_array(value.as_array())
                                                 : invalid_type(value, "struct GlobalConfig");
    if (!read) return std::unexpected(to_error(read.error()));
    return std::move(*read);
}

}  // namespace oxle::config
