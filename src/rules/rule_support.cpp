#include "rules/rule_support.h"

#include <utility>

namespace oxle::rules {

lint::Diagnostic finding_at(std::string_view code, std::string message, std::uint64_t line, std::uint64_t column,
                            lint::Severity severity) {
    lint::Diagnostic diagnostic;
    diagnostic.code = std::string(code);
    diagnostic.message = std::move(message);
    diagnostic.line = line;
    diagnostic.column = column;
    diagnostic.severity = severity;
    return diagnostic;
}

// Two memchr calls: find_first_of would search the set once per byte of the name.
bool is_literal_target_name(std::string_view name) {
    return name.find('$') == std::string_view::npos && name.find('%') == std::string_view::npos;
}

}  // namespace oxle::rules
