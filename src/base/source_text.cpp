/*
 * Strips a leading byte-order mark and records where UTF-8 first goes invalid; valid bytes are
 * copied unchanged, invalid ones decoded lossily, and identity stays none.
 */
#include "base/source_text.h"

#include "base/utf8.h"

namespace oxle {

SourceText decode_source_text(std::string_view bytes) {
    SourceText source;
    if (bytes.starts_with(kByteOrderMark)) {
        bytes.remove_prefix(kByteOrderMark.size());
        source.had_bom = true;
    }
    source.first_invalid_byte = utf8::first_invalid_byte(bytes);
    source.text = source.first_invalid_byte ? utf8::decode_lossy(bytes) : std::string(bytes);
    return source;
}

}  // namespace oxle
