/*
 * Splits a byte stream into base-protocol messages and parses each body as JSON. The reader keeps
 * one fixed buffer with a begin/end window: header lines are cut from it, and a body first drains
 * what the window still holds, then reads the rest straight from the source. next_body reads a
 * header block line by line, checking each line and the running total, then reads exactly
 * Content-Length bytes. reader_loop repeats this and turns each outcome into a server event until
 * input ends, framing fails or the receiver is gone.
 */
#include "lsp/message_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/utf8.h"

namespace oxle::lsp {

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string_view trim_end(std::string_view text) {
    std::size_t end = text.find_last_not_of(kWhiteSpace);
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string_view trim(std::string_view text) {
    text = trim_end(text);
    std::size_t begin = text.find_first_not_of(kWhiteSpace);
    return begin == std::string_view::npos ? std::string_view() : text.substr(begin);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    // Only ASCII letters are folded; every other byte must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

Error transport_error(std::string_view text) { return Error(std::string(text)); }

// An unsigned 64-bit decimal with an optional "+", failing with the texts editors' servers have
// long used for it; digits are taken left to right, so the first fault met decides.
Result<std::uint64_t> parse_content_length(std::string_view text) {
    if (text.empty()) return std::unexpected(transport_error("cannot parse integer from empty string"));
    if (text.front() == '+') text.remove_prefix(1);
    // A lone "+" has no digits and fails as a bad digit, not as an empty string.
    if (text.empty()) return std::unexpected(transport_error("invalid digit found in string"));
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::unexpected(transport_error("invalid digit found in string"));
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // The overflow is checked before multiplying. With 1844674407370955161 taken, a final 6
        // gives (UINT64_MAX - 6) / 10 = 1844674407370955160, which is smaller, so the value is
        // refused. A final 5 still fits, giving UINT64_MAX.
        if (value > (UINT64_MAX - digit) / 10) {
            return std::unexpected(transport_error("number too large to fit in target type"));
        }
        value = value * 10 + digit;
    }
    return value;
}

// The charset parameter of a Content-Type value, when it names anything but UTF-8.
bool names_other_charset(std::string_view value) {
    // Walks the ";"-separated parameters and skips pieces without "=". So "text/plain;
    // charset=latin1" returns true and "charset=UTF8" returns false.
    while (true) {
        const std::size_t semicolon = value.find(';');
        std::string_view piece = trim(value.substr(0, semicolon));
        if (std::size_t equals = piece.find('='); equals != std::string_view::npos) {
            std::string_view name = trim(piece.substr(0, equals));
            std::string_view charset = trim(piece.substr(equals + 1));
            if (equals_ignoring_case(name, "charset") && !equals_ignoring_case(charset, "utf-8") &&
                !equals_ignoring_case(charset, "utf8")) {
                return true;
            }
        }
        if (semicolon == std::string_view::npos) return false;
        value.remove_prefix(semicolon + 1);
    }
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

struct HeaderBlock {
    std::size_t bytes = 0;
    std::optional<std::uint64_t> content_length;
};

// Checks one header line of a block (not the blank line that ends it) and records what it says.
Result<void> take_header_line(std::string_view line, HeaderBlock& block) {
    // Drops the CRLF so the value parses without it. Headers other than the two known names are
    // accepted and ignored.
    line = trim_end(line);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::unexpected(transport_error("Invalid LSP header"));
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1);
    if (equals_ignoring_case(name, "Content-Length")) {
        if (block.content_length) return std::unexpected(transport_error("Duplicate Content-Length"));
        auto length = parse_content_length(trim(value));
        if (!length) return std::unexpected(std::move(length.error()));
        block.content_length = *length;
    } else if (equals_ignoring_case(name, "Content-Type")) {
        if (names_other_charset(value)) return std::unexpected(transport_error("Only UTF-8 LSP content is supported"));
    }
    return {};
}

}  // namespace

Result<bool> MessageReader::fill() {
    // The window is emptied before reading, so after a failed or empty read it holds no stale
    // bytes.
    begin_ = 0;
    end_ = 0;
    auto got = source_.read_some(buffer_.data(), buffer_.size());
    if (!got) return std::unexpected(std::move(got.error()));
    end_ = *got;
    return *got > 0;
}

Result<std::string> MessageReader::read_line(std::size_t limit) {
    std::string line;
    while (line.size() < limit) {
        if (begin_ == end_) {
            auto more = fill();
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more) break;
        }
        // Searching only the bytes up to the remaining limit stops a line without LF at exactly
        // the limit.
        const std::size_t available = std::min(end_ - begin_, limit - line.size());
        const char* start = buffer_.data() + begin_;
        const char* newline = static_cast<const char*>(std::memchr(start, '\n', available));
        const std::size_t take = newline != nullptr ? static_cast<std::size_t>(newline - start) + 1 : available;
        line.append(start, take);
        begin_ += take;
        if (newline != nullptr) break;
    }
    return line;
}

Result<std::string> MessageReader::read_body(std::size_t length) {
    std::string body(length, '\0');
    // Bytes already buffered after the headers are the start of the body. Only the rest is read
    // from the source, directly into the body.
    std::size_t filled = std::min(length, end_ - begin_);
    std::memcpy(body.data(), buffer_.data() + begin_, filled);
    begin_ += filled;
    while (filled < length) {
        auto got = source_.read_some(body.data() + filled, length - filled);
        if (!got) return std::unexpected(std::move(got.error()));
        // A zero-byte read means the input ended before the declared length arrived.
        if (*got == 0) return std::unexpected(transport_error("failed to fill whole buffer"));
        filled += *got;
    }
    return body;
}

Result<std::optional<std::string>> MessageReader::next_body() {
    HeaderBlock block;
    bool started = false;
    while (true) {
        // Each line may be one byte longer than the block's limit, so an overlong line pushes the
        // running total past kMaxHeaderBytes and is reported as too large.
        auto line = read_line(kMaxHeaderBytes + 1);
        if (!line) return std::unexpected(std::move(line.error()));
        // Checked before the ASCII test, so bytes that are not UTF-8 get this message while
        // well-formed non-ASCII text gets the header message below.
        if (utf8::first_invalid_byte(*line)) return std::unexpected(transport_error("stream did not contain valid UTF-8"));
        // An empty read means end of input. Before any header line that is a clean end; inside a
        // block it is truncation.
        if (line->empty()) {
            if (!started) return std::optional<std::string>();
            return std::unexpected(transport_error("Truncated LSP headers"));
        }
        started = true;
        block.bytes += line->size();
        if (block.bytes > kMaxHeaderBytes) return std::unexpected(transport_error("LSP headers exceed 8 KiB"));
        if (!is_ascii(*line) || line->size() < 2 || !line->ends_with("\r\n")) {
            return std::unexpected(transport_error("LSP headers must be ASCII with CRLF endings"));
        }
        if (*line == "\r\n") break;
        if (auto taken = take_header_line(*line, block); !taken) return std::unexpected(std::move(taken.error()));
    }
    if (!block.content_length) return std::unexpected(transport_error("Missing Content-Length"));
    // The length is checked before read_body allocates a string of exactly that size.
    if (*block.content_length > kMaxBodyBytes) return std::unexpected(transport_error("LSP message exceeds 8 MiB"));
    auto body = read_body(static_cast<std::size_t>(*block.content_length));
    if (!body) return std::unexpected(std::move(body.error()));
    return std::optional<std::string>(std::move(*body));
}

void reader_loop(ByteSource& source, EventSender events) {
    MessageReader reader(source);
    while (true) {
        auto body = reader.next_body();
        if (!body) {
            events.send(TransportError{body.error().outermost()});
            return;
        }
        if (!*body) {
            events.send(EndOfInput{});
            return;
        }
        auto value = parse_json_body(**body);
        body->reset();  // the body's memory goes before the value waits in the channel
        ServerEvent event = value ? ServerEvent(IncomingMessage{std::move(*value)})
                                  : ServerEvent(ParseError{value.error().outermost()});
        // A failed send means the receiving loop is gone, so reading stops.
        if (!events.send(std::move(event))) return;
    }
}

}  // namespace oxle::lsp
