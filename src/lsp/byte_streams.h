#pragma once
// The byte streams the language server talks through: standard input and output in the program,
// in-memory streams in tests and in the fuzz target. This is the only code of the server that
// touches a file descriptor.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace oxle::lsp {

// Where the message reader gets its bytes. Used by one thread at a time.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads at most `size` (> 0) bytes into `buffer`, waiting for at least one; 0 means the end of
    // input. A failure carries the system's text.
    virtual Result<std::size_t> read_some(char* buffer, std::size_t size) = 0;
};

// Where framed messages go. Used by one thread at a time.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual Result<void> write(std::string_view bytes) = 0;
    virtual Result<void> flush() = 0;
};

// Reads a file descriptor (standard input in the program), retrying interrupted reads.
class FdSource final : public ByteSource {
public:
    explicit FdSource(int fd) : fd_(fd) {}
    Result<std::size_t> read_some(char* buffer, std::size_t size) override;

private:
    int fd_;
};

// Writes standard output unbuffered, so a flush has nothing left to do; a failure is the
// program's usual error for standard output.
class StdoutSink final : public ByteSink {
public:
    Result<void> write(std::string_view bytes) override;
    Result<void> flush() override { return {}; }
};

// A fixed text, handed out in pieces of at most `piece` bytes (to exercise reads that split
// messages anywhere), then the end of input.
class TextSource final : public ByteSource {
public:
    explicit TextSource(std::string text, std::size_t piece = 8192) : text_(std::move(text)), piece_(piece) {}
    Result<std::size_t> read_some(char* buffer, std::size_t size) override;

private:
    std::string text_;
    std::size_t offset_ = 0;
    std::size_t piece_;
};

}  // namespace oxle::lsp
