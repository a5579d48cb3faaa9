#pragma once
// The reading side of the base protocol: messages framed by a header block with Content-Length,
// cut from a byte stream, their headers checked and their bodies parsed.
//
// Every read is bounded: bytes come through one 8 KiB buffer, a header block may hold 8 KiB and a
// body 8 MiB, and a body is read into one allocation of exactly its declared length, so a client
// can neither make the reader allocate more nor keep it reading a message without end.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "lsp/byte_streams.h"
#include "lsp/server_event.h"

namespace oxle::lsp {

inline constexpr std::size_t kReadBufferSize = 8192;
inline constexpr std::size_t kMaxHeaderBytes = 8192;  // the whole header block, blank line included
inline constexpr std::uint64_t kMaxBodyBytes = 8 * 1024 * 1024;

// Cuts messages from a byte source. Not shared between threads; the source must outlive it.
class MessageReader {
public:
    explicit MessageReader(ByteSource& source) : source_(source) {}

    // The body of the next message; none when the input ends before its first byte. An error
    // is a transport error: its text says why the input cannot be framed any further.
    Result<std::optional<std::string>> next_body();

private:
    // One header line: up to and including the next LF, at most `limit` bytes, or what is left
    // at the end of input.
    Result<std::string> read_line(std::size_t limit);
    Result<std::string> read_body(std::size_t length);
    Result<bool> fill();

    ByteSource& source_;
    std::array<char, kReadBufferSize> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// The body of the reader thread: frames and parses every message of `source` and sends each as
// an event; stops after EndOfInput or TransportError is sent, or when a send fails because the
// loop is gone.
void reader_loop(ByteSource& source, EventSender events);

}  // namespace oxle::lsp
