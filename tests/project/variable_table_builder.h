/*
 * Fills a VariableTable for expander tests through chained calls that each return the builder.
 * recursive, simple and unknown all pass through put, which records a definition in file 0 at the
 * given line with Origin::File. predefined records a simple value with a predefined site and
 * Origin::CommandLine. Because of insert_or_assign, a later call for the same name replaces the
 * earlier entry. lenient changes an entry that is already there, so it must come after the call
 * that added its name.
 */
#pragma once
// Builds variable tables for expander tests without a project walk.

#include <string>
#include <string_view>

#include "project/expander.h"

namespace oxle::project::testing {

class VariableTableBuilder {
public:
    VariableTableBuilder& recursive(std::string name, std::string text, std::size_t line = 1) {
        return put(std::move(name), VariableValue::recursive(std::move(text)), line);
    }
    VariableTableBuilder& simple(std::string name, std::string text, std::size_t line = 1) {
        return put(std::move(name), VariableValue::simple(std::move(text)), line);
    }
    VariableTableBuilder& unknown(std::string name, Activity activity, std::size_t line = 1) {
        return put(std::move(name), VariableValue::unknown(std::move(activity)), line);
    }
    VariableTableBuilder& predefined(std::string name, std::string text) {
        table_.insert_or_assign(std::move(name), Variable{DefinitionSite::predefined(),
                                                          VariableValue::simple(std::move(text)), std::nullopt,
                                                          Origin::CommandLine});
        return *this;
    }
    VariableTableBuilder& lenient(const std::string& name, LenientValue value) {
        table_.at(name).lenient_value = std::move(value);
        return *this;
    }
    const VariableTable& table() const { return table_; }

private:
    VariableTableBuilder& put(std::string name, VariableValue value, std::size_t line) {
        const DefinitionSite site = DefinitionSite::in_file(0, line);
        table_.insert_or_assign(std::move(name), Variable{site, std::move(value), std::nullopt, Origin::File});
        return *this;
    }

    VariableTable table_;
};

inline Activity activity(ActivityKind kind, std::string name = {}) { return {kind, std::move(name)}; }

inline DefinitionStep step(std::string name, std::size_t line = 1) {
    return {DefinitionSite::in_file(0, line), std::move(name)};
}

}  // namespace oxle::project::testing
