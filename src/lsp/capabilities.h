#pragma once
// What the server tells the client at start: the answer to "initialize" and the request that
// asks the client to watch files.

#include "lsp/json_body.h"

namespace oxle::lsp {

// What the server learns of the client from the "initialize" params.
struct ClientCapabilities {
    bool code_actions = false;  // takes code actions whose edits change documents
    bool watch_files = false;   // accepts a dynamic registration of watched files
};

ClientCapabilities read_client_capabilities(const json& params);

// The result of "initialize": positions in UTF-16, incremental sync, formatting, symbols, and
// code actions only for a client that can take them.
json initialize_result(bool code_actions);

// The client/registerCapability request that watches every file of the workspace.
json watch_files_registration();

}  // namespace oxle::lsp
