#pragma once
// A configuration value as read from TOML. Tables keep their keys in byte order of the key text,
// so every walk over a table visits keys in the same order whatever the document order was.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace oxle::config {

class Value;

using Array = std::vector<Value>;
using Table = std::map<std::string, Value, std::less<>>;

// A TOML date, time or date-time, kept as its TOML text.
struct DateTime {
    std::string text;
    bool operator==(const DateTime&) const = default;
};

class Value {
public:
    Value() : data_(Table{}) {}
    Value(std::string text) : data_(std::move(text)) {}
    Value(const char* text) : data_(std::string(text)) {}
    Value(std::int64_t number) : data_(number) {}
    Value(int number) : data_(static_cast<std::int64_t>(number)) {}
    Value(double number) : data_(number) {}
    Value(bool flag) : data_(flag) {}
    Value(DateTime date_time) : data_(std::move(date_time)) {}
    Value(Array array) : data_(std::move(array)) {}
    Value(Table table) : data_(std::move(table)) {}

    bool is_string() const { return holds<std::string>(); }
    bool is_integer() const { return holds<std::int64_t>(); }
    bool is_float() const { return holds<double>(); }
    bool is_boolean() const { return holds<bool>(); }
    bool is_date_time() const { return holds<DateTime>(); }
    bool is_array() const { return holds<Array>(); }
    bool is_table() const { return holds<Table>(); }

    // Accessors for a value of the matching kind (checked by the caller).
    const std::string& as_string() const { return std::get<std::string>(data_); }
    std::int64_t as_integer() const { return std::get<std::int64_t>(data_); }
    double as_float() const { return std::get<double>(data_); }
    bool as_boolean() const { return std::get<bool>(data_); }
    const DateTime& as_date_time() const { return std::get<DateTime>(data_); }
    const Array& as_array() const { return std::get<Array>(data_); }
    Array& as_array() { return std::get<Array>(data_); }
    const Table& as_table() const { return std::get<Table>(data_); }
    Table& as_table() { return std::get<Table>(data_); }

    bool operator==(const Value&) const = default;

private:
    template <class T>
    bool holds() const { return std::holds_alternative<T>(data_); }

    std::variant<std::string, std::int64_t, double, bool, DateTime, Array, Table> data_;
};

}  // namespace oxle::config
