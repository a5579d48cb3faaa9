#pragma once
// A client of the built `oxle server` for black-box tests: it starts the binary, frames and sends
// messages over its standard input and reads back what it writes, one message at a time.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/interactive_process.h"

namespace oxle::lsp::client {

using nlohmann::json;
using oxle::testing::InteractiveProcess;

inline std::string framed(std::string_view body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// The length of the first complete message in `out`, or 0.
inline std::size_t complete_message_length(const std::string& out) {
    const std::size_t blank = out.find("\r\n\r\n");
    if (blank == std::string::npos || !out.starts_with("Content-Length: ")) return 0;
    const std::size_t length = std::stoul(out.substr(16, blank - 16));
    return out.size() >= blank + 4 + length ? blank + 4 + length : 0;
}

inline json request(json id, std::string method, json params = json::object()) {
    return json{{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"method", std::move(method)}, {"params", std::move(params)}};
}
inline json notification(std::string method, json params = json::object()) {
    return json{{"jsonrpc", "2.0"}, {"method", std::move(method)}, {"params", std::move(params)}};
}
inline json error(json id, int code, std::string message) {
    return json{{"error", {{"code", code}, {"message", std::move(message)}}}, {"id", std::move(id)}, {"jsonrpc", "2.0"}};
}
inline json result(json id, json value) { return json{{"id", std::move(id)}, {"jsonrpc", "2.0"}, {"result", std::move(value)}}; }

// A running `oxle server` and the messages it writes.
class Server {
public:
    explicit Server(std::vector<std::string> args = {}) : process_(command(std::move(args))) {}

    void send_raw(std::string_view bytes) { ASSERT_TRUE(process_.write(bytes)); }
    void send(const json& message) { send_raw(framed(message.dump())); }

    // The next message the server writes (null after the end of its output or the guard).
    json next() {
        if (!process_.read_until([](const std::string& out) { return complete_message_length(out) > 0; })) return nullptr;
        const std::size_t length = complete_message_length(process_.out());
        json message = json::parse(process_.out().substr(process_.out().find("\r\n\r\n") + 4, length - process_.out().find("\r\n\r\n") - 4));
        process_.out().erase(0, length);
        return message;
    }

    // Sends a request no state answers with a result, and returns the messages written before
    // its answer: what the server said, or not, to everything sent before it.
    std::vector<json> messages_before_marker() {
        send(request("marker", "oxle/marker"));
        std::vector<json> before;
        for (json message = next(); !message.is_null(); message = next()) {
            if (message.value("id", json()) == "marker" && message.contains("error")) return before;
            before.push_back(message);
        }
        ADD_FAILURE() << "no answer to the marker";
        return before;
    }

    void initialize(json capabilities = json::object()) {
        send(request(0, "initialize", {{"capabilities", std::move(capabilities)}}));
        json answer = next();
        ASSERT_TRUE(answer.contains("result")) << answer.dump();
    }

    // Ends the input and waits for the exit status; the messages written meanwhile stay readable.
    int finish() { return process_.wait(); }
    void close_output() { process_.close_output(); }
    std::vector<json> rest() {
        std::vector<json> messages;
        while (std::size_t length = complete_message_length(process_.out())) {
            const std::size_t blank = process_.out().find("\r\n\r\n");
            messages.push_back(json::parse(process_.out().substr(blank + 4, length - blank - 4)));
            process_.out().erase(0, length);
        }
        EXPECT_EQ(process_.out(), "") << "a partial message";
        return messages;
    }
    const std::string& err() const { return process_.err(); }

private:
    static std::vector<std::string> command(std::vector<std::string> args) {
        args.insert(args.begin(), {OXLE_BINARY, "server"});
        return args;
    }

    InteractiveProcess process_;
};

}  // namespace oxle::lsp::client
