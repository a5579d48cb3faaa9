#pragma once
// The language server's reading side on arbitrary bytes: framing every message, then parsing and
// writing back each body, with the invariants they keep. Shared by the fuzz target and by the
// test that replays the inputs the fuzzer found.

#include <cstddef>
#include <string>
#include <string_view>

#include "lsp/byte_streams.h"
#include "lsp/json_body.h"
#include "lsp/message_reader.h"

namespace oxle::fuzz {

// The first byte chooses the size of the pieces the input arrives in (1 to 64 bytes), so messages
// are split at every place; the rest is the input. Returns what is wrong, or the empty text.
inline std::string run_framing_pipeline(std::string_view bytes) {
    using namespace oxle::lsp;
    if (bytes.empty()) return {};
    const std::size_t piece = static_cast<unsigned char>(bytes.front()) % 64 + 1;
    bytes.remove_prefix(1);
    TextSource source{std::string(bytes), piece};
    MessageReader reader(source);
    while (true) {
        auto body = reader.next_body();
        if (!body) return body.error().outermost().empty() ? "a transport error without a text" : std::string();
        if (!*body) return {};
        if ((*body)->size() > kMaxBodyBytes) return "a body above the size limit";
        auto value = parse_json_body(**body);
        if (!value) {
            const std::string& message = value.error().outermost();
            if (message.find(" at line ") == std::string::npos || message.find(" column ") == std::string::npos) {
                return "a parse error without its place: " + message;
            }
            continue;
        }
        const std::string text = compact_json_text(*value);
        auto again = parse_json_body(text);
        if (!again) return "written JSON does not read back: " + again.error().outermost();
        if (*again != *value) return "written JSON reads back as another value";
    }
}

}  // namespace oxle::fuzz
