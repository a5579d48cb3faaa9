#pragma once
// Small building blocks that several rule checks share.

#include <cstdint>
#include <string>
#include <string_view>

#include "lint/diagnostic.h"

namespace oxle::rules {

// A finding of rule `code` at a start position only: no end (the driver fills it), no fix.
lint::Diagnostic finding_at(std::string_view code, std::string message, std::uint64_t line, std::uint64_t column,
                            lint::Severity severity = lint::Severity::Error);

// Whether a target word names one literal target: no reference ('$') and no pattern ('%').
bool is_literal_target_name(std::string_view name);

}  // namespace oxle::rules
