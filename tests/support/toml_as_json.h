#pragma once
// TOML text read through toml++ into nlohmann JSON, so that a TOML view can be compared with a
// JSON view or with values built in a test.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <toml++/toml.h>

namespace oxle::testing {

inline nlohmann::json json_of_toml(const toml::node& node) {
    if (const toml::table* table = node.as_table()) {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, item] : *table) object[std::string(key.str())] = json_of_toml(item);
        return object;
    }
    if (const toml::array* array = node.as_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const toml::node& item : *array) out.push_back(json_of_toml(item));
        return out;
    }
    if (const auto* text = node.as_string()) return text->get();
    if (const auto* number = node.as_integer()) return number->get();
    if (const auto* flag = node.as_boolean()) return flag->get();
    ADD_FAILURE() << "unexpected TOML value kind";
    return nullptr;
}

// The document read back; a parse failure is a test failure naming the text.
inline nlohmann::json toml_as_json(const std::string& text) {
    try {
        return json_of_toml(toml::parse(text));
    } catch (const toml::parse_error& error) {
        ADD_FAILURE() << error.description() << "\n" << text;
        return nullptr;
    }
}

}  // namespace oxle::testing
