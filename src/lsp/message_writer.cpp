/*
 * Frames one message for the base protocol. The message is serialized before anything is written,
 * so a serialization failure writes nothing. Then the header, the body and the flush run in turn,
 * and the first failure stops the rest.
 */
#include "lsp/message_writer.h"

#include <exception>
#include <string>

#include <fmt/format.h>

namespace oxle::lsp {

Result<void> write_message(ByteSink& out, const json& message) {
    std::string body;
    try {
        body = compact_json_text(message);
    } catch (const std::exception& error) {
        return std::unexpected(Error::format("Failed to serialize a message: {}", error.what()));
    }
    if (auto written = out.write(fmt::format("Content-Length: {}\r\n\r\n", body.size())); !written) return written;
    if (auto written = out.write(body); !written) return written;
    return out.flush();
}

}  // namespace oxle::lsp
