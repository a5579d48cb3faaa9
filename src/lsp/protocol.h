#pragma once
// JSON-RPC 2.0 as the language server uses it: the error codes, the builders of the outgoing
// message shapes, and the key under which a request id is remembered. The builders are pure and
// cannot fail.

#include <cstdint>
#include <string>
#include <string_view>

#include "lsp/json_body.h"

namespace oxle::lsp {

namespace error_code {
inline constexpr std::int32_t kParseError = -32700;
inline constexpr std::int32_t kInvalidRequest = -32600;
inline constexpr std::int32_t kMethodNotFound = -32601;
inline constexpr std::int32_t kInvalidParams = -32602;
inline constexpr std::int32_t kInternalError = -32603;
inline constexpr std::int32_t kServerNotInitialized = -32002;
inline constexpr std::int32_t kRequestCancelled = -32800;
inline constexpr std::int32_t kContentModified = -32801;
}  // namespace error_code

// {"error": {"code", "message"}, "id", "jsonrpc": "2.0"}
json error_response(json id, std::int32_t code, std::string message);
// {"id", "jsonrpc": "2.0", "result"}
json result_response(json id, json result);
// {"jsonrpc": "2.0", "method", "params"}
json notification_message(std::string method, json params);
// {"id", "jsonrpc": "2.0", "method", "params"}: the one kind of request the server sends.
json request_message(json id, std::string method, json params);

// The key of a request id: its compact JSON text, so the number 7, the string "7" and null are
// three different keys.
std::string request_id_key(const json& id);

// The member `key` of an object, or null when the value is no object or lacks it.
const json& member(const json& value, std::string_view key);

}  // namespace oxle::lsp
