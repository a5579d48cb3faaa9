/*
 * Reads what the client supports from the initialize params and builds the two messages the server
 * sends at start: the initialize result, whose code-action entry depends on what was read, and the
 * request that registers a watcher for every workspace file.
 */
#include "lsp/capabilities.h"

#include <initializer_list>
#include <string_view>

#include "lsp/protocol.h"

namespace oxle::lsp {

namespace {

// Follows the keys one member at a time; the checks in read_client_capabilities decide whether the
// value reached has the required type.
const json& at_path(const json& value, std::initializer_list<std::string_view> keys) {
    const json* at = &value;
    for (std::string_view key : keys) at = &member(*at, key);
    return *at;
}

}  // namespace

ClientCapabilities read_client_capabilities(const json& params) {
    const json& document_changes = at_path(params, {"capabilities", "workspace", "workspaceEdit", "documentChanges"});
    const json& literal_support = at_path(params, {"capabilities", "textDocument", "codeAction", "codeActionLiteralSupport"});
    const json& dynamic = at_path(params, {"capabilities", "workspace", "didChangeWatchedFiles", "dynamicRegistration"});
    // Code actions need edits that carry documentChanges (exactly true) and literal code actions;
    // watching needs dynamicRegistration to be the boolean true.
    return ClientCapabilities{
        .code_actions = document_changes == true && literal_support.is_object(),
        .watch_files = dynamic.is_boolean() && dynamic.get<bool>(),
    };
}

json initialize_result(bool code_actions) {
    json code_action_provider = false;
    // Without code-action support the capability stays false rather than absent.
    if (code_actions) code_action_provider = json{{"codeActionKinds", {"quickfix", "source.fixAll.oxle"}}};
    return json{
        {"capabilities",
         {{"codeActionProvider", std::move(code_action_provider)},
          {"documentFormattingProvider", true},
          {"documentSymbolProvider", true},
          {"positionEncoding", "utf-16"},
          {"textDocumentSync", {{"change", 2}, {"openClose", true}, {"save", true}}}}},
        {"serverInfo", {{"name", "oxle"}, {"version", OXLE_VERSION}}},
    };
}

json watch_files_registration() {
    json watcher{{"globPattern", "**/*"}};
    json registration{{"id", "oxle/files"},
                      {"method", "workspace/didChangeWatchedFiles"},
                      {"registerOptions", {{"watchers", json::array({std::move(watcher)})}}}};
    return request_message("oxle/watch", "client/registerCapability",
                           json{{"registrations", json::array({std::move(registration)})}});
}

}  // namespace oxle::lsp
