#include "lsp/file_uri.h"

#include <optional>

#include <fmt/format.h>

#include "base/paths.h"

namespace oxle::lsp {

namespace {

constexpr std::string_view kScheme = "file://";
constexpr std::string_view kLocalhost = "localhost/";

std::optional<unsigned> hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

// Each "%" must be followed by two hex digits of either case, so "%2f" and "%2F" both become "/"
// and an escaped slash decodes to a real separator. Every other byte is copied unchanged.
Result<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (text.size() - i < 3) return std::unexpected(Error("Truncated URI escape"));
        const auto high = hex_value(text[i + 1]);
        const auto low = hex_value(text[i + 2]);
        if (!high || !low) return std::unexpected(Error("Invalid URI escape"));
        out.push_back(static_cast<char>(*high << 4 | *low));
        i += 2;
    }
    return out;
}

// The accepted range of the byte after a lead byte; every later byte of a sequence is 80..BF.
bool valid_second_byte(unsigned char lead, unsigned char byte) {
    // These limits exclude overlong three- and four-byte forms (E0, F0), UTF-16 surrogates (ED)
    // and code points past U+10FFFF (F4).
    switch (lead) {
        case 0xE0: return byte >= 0xA0 && byte <= 0xBF;
        case 0xED: return byte >= 0x80 && byte <= 0x9F;
        case 0xF0: return byte >= 0x90 && byte <= 0xBF;
        case 0xF4: return byte >= 0x80 && byte <= 0x8F;
        default: return byte >= 0x80 && byte <= 0xBF;
    }
}

std::size_t sequence_width(unsigned char lead) {
    // Leads C0 and C1 could only start overlong two-byte forms, and F5 and above only code points
    // past U+10FFFF. Those leads, like stray bytes 80..BF, get width 0.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The decoder's message for the first bad sequence: how many bytes form the invalid sequence,
// or that the bytes end inside a sequence that was valid so far.
std::optional<std::string> utf8_error(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        const std::size_t width = sequence_width(lead);
        if (width == 0) return fmt::format("invalid utf-8 sequence of 1 bytes from index {}", at);
        for (std::size_t k = 1; k < width; ++k) {
            if (at + k >= bytes.size()) return fmt::format("incomplete utf-8 byte sequence from index {}", at);
            const auto byte = static_cast<unsigned char>(bytes[at + k]);
            // The count in the message is k, the number of bytes accepted so far. For E2 82 41 the
            // third byte fails at k = 2, giving "invalid utf-8 sequence of 2 bytes from index 0".
            const bool valid = k == 1 ? valid_second_byte(lead, byte) : byte >= 0x80 && byte <= 0xBF;
            if (!valid) return fmt::format("invalid utf-8 sequence of {} bytes from index {}", k, at);
        }
        at += width;
    }
    return std::nullopt;
}

bool is_unreserved_in_path(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/' || byte == ':';
}

}  // namespace

Result<std::string> decode_file_uri(std::string_view uri) {
    if (!uri.starts_with(kScheme)) return std::unexpected(Error("Only local file URIs are supported"));
    std::string rest(uri.substr(kScheme.size()));
    if (rest.starts_with(kLocalhost)) rest = "/" + rest.substr(kLocalhost.size());
    // The query and fragment test runs on the raw text before decoding, so an escaped "%3F" still
    // decodes to a literal "?" in the path.
    if (!rest.starts_with('/') || rest.find_first_of("?#") != std::string::npos) {
        return std::unexpected(Error("Expected an absolute local file URI"));
    }
    auto decoded = percent_decode(rest);
    if (!decoded) return decoded;
    if (auto bad = utf8_error(*decoded)) return std::unexpected(Error(std::move(*bad)));
    if (decoded->find('\0') != std::string::npos) return std::unexpected(Error("NUL is not allowed in file paths"));
    return decoded;
}

std::string file_uri_for_path(std::string_view path) {
    const std::string text = display_text(path);
    std::string uri = text.starts_with('/') ? "file://" : "file:///";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_unreserved_in_path(byte)) {
            uri.push_back(c);
        } else {
            uri += fmt::format("%{:02X}", byte);
        }
    }
    return uri;
}

}  // namespace oxle::lsp
