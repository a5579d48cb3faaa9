#pragma once
// A source file's bytes as the text every reader of it parses: the byte-order mark removed and
// invalid UTF-8 replaced, with what that decoding found, so that readers that report it can.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_bytes.h"

namespace oxle {

// The UTF-8 byte-order mark, which a decoded text never holds.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct SourceText {
    std::string text;
    bool had_bom = false;
    // Offset of the first invalid byte in the bytes after the mark; the text before it is those
    // bytes unchanged.
    std::optional<std::size_t> first_invalid_byte;
    // The file the bytes were read from, as it was when the reading began; none for bytes that
    // came from elsewhere.
    std::optional<FileIdentity> identity = std::nullopt;
};

SourceText decode_source_text(std::string_view bytes);

}  // namespace oxle
