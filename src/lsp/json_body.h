#pragma once
// JSON text of the language server's messages: parsing one incoming body with a bound on its
// nesting, and the compact text of an outgoing value.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace oxle::lsp {

using nlohmann::json;

// Arrays and objects may nest this deep in an incoming body. Protocol messages need a handful of
// levels; the bound keeps every later walk over a value (destruction, writing, reading) shallow,
// whatever a client sends.
inline constexpr std::size_t kMaxJsonDepth = 128;

// One JSON value followed by nothing but white space (space, TAB, LF, CR). The parse is
// iterative, so no body can exhaust the stack. A failure is "{description} at line {L} column {C}",
// the 1-based place in the body where reading stopped.
Result<json> parse_json_body(std::string_view body);

// The value as compact JSON text, object members in ascending byte order of their keys; text that
// is not valid UTF-8 is written with U+FFFD in its place.
std::string compact_json_text(const json& value);

}  // namespace oxle::lsp
