#pragma once
// Helpers of the server's unit tests: an output that keeps the messages written to it, and the
// framing of test messages.

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lsp/byte_streams.h"
#include "lsp/json_body.h"
#include "lsp/message_reader.h"

namespace oxle::lsp::testing {

// Keeps every byte written; the messages come back parsed, in order.
class MemorySink final : public ByteSink {
public:
    Result<void> write(std::string_view bytes) override {
        if (fail_) return std::unexpected(Error("Failed to write to standard output: Broken pipe (os error 32)"));
        bytes_ += bytes;
        return {};
    }
    Result<void> flush() override { return {}; }

    void fail_from_now_on() { fail_ = true; }
    const std::string& bytes() const { return bytes_; }

    // Every message written since the last call.
    std::vector<json> take_messages() {
        TextSource source(std::exchange(bytes_, std::string()));
        MessageReader reader(source);
        std::vector<json> messages;
        while (true) {
            auto body = reader.next_body();
            if (!body || !*body) break;
            messages.push_back(json::parse(**body));
        }
        return messages;
    }

private:
    std::string bytes_;
    bool fail_ = false;
};

inline std::string framed(std::string_view body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

}  // namespace oxle::lsp::testing
