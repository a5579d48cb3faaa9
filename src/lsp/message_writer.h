#pragma once
// The writing side of the base protocol.

#include "base/error.h"
#include "lsp/byte_streams.h"
#include "lsp/json_body.h"

namespace oxle::lsp {

// Writes "Content-Length: N\r\n\r\n" and the message's compact JSON text (N its length in bytes),
// then flushes. Returns the first failure; a failed write may leave part of a message behind.
Result<void> write_message(ByteSink& out, const json& message);

}  // namespace oxle::lsp
