/*
 * Builds the outgoing JSON-RPC 2.0 messages as json objects and looks up object members without
 * throwing on absent keys or non-objects.
 */
#include "lsp/protocol.h"

#include <utility>

namespace oxle::lsp {

json error_response(json id, std::int32_t code, std::string message) {
    return json{{"error", json{{"code", code}, {"message", std::move(message)}}}, {"id", std::move(id)}, {"jsonrpc", "2.0"}};
}

json result_response(json id, json result) {
    return json{{"id", std::move(id)}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
}

json notification_message(std::string method, json params) {
    return json{{"jsonrpc", "2.0"}, {"method", std::move(method)}, {"params", std::move(params)}};
}

json request_message(json id, std::string method, json params) {
    return json{{"id", std::move(id)}, {"jsonrpc", "2.0"}, {"method", std::move(method)}, {"params", std::move(params)}};
}

std::string request_id_key(const json& id) { return compact_json_text(id); }

const json& member(const json& value, std::string_view key) {
    // A single static null answers every miss, so the returned reference stays valid and calls can
    // be chained, as in member(member(params, "textDocument"), "uri").
    static const json kNull;
    if (!value.is_object()) return kNull;
    auto found = value.find(key);
    return found == value.end() ? kNull : *found;
}

}  // namespace oxle::lsp
