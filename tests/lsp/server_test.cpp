// The whole server (loop, reader and worker threads) over in-memory streams, with analyses and
// answers of the test's own making.

#include "lsp/server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "lint/fake_rule.h"
#include "lsp/analysis.h"
#include "lsp/requests.h"
#include "lsp/server_client.h"
#include "support/scratch_dir.h"

namespace oxle::lsp {
namespace {

using client::complete_message_length;
using client::framed;
using client::notification;
using client::request;

// Keeps what the server writes; the test waits for each message in turn.
class WaitingSink final : public ByteSink {
public:
    Result<void> write(std::string_view bytes) override {
        std::lock_guard lock(mutex_);
        bytes_ += bytes;
        written_.notify_all();
        return {};
    }
    Result<void> flush() override { return {}; }

    // The next message that `wanted` accepts, skipping the others; null when none comes in time.
    json next(const std::function<bool(const json&)>& wanted) {
        std::unique_lock lock(mutex_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (true) {
            if (std::size_t length = complete_message_length(bytes_)) {
                const std::size_t blank = bytes_.find("\r\n\r\n");
                json message = json::parse(bytes_.substr(blank + 4, length - blank - 4));
                bytes_.erase(0, length);
                if (wanted(message)) return message;
                continue;
            }
            if (written_.wait_until(lock, deadline) == std::cv_status::timeout) return nullptr;
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable written_;
    std::string bytes_;
};

// The reading end of a pipe, closed when the server's reader thread, which outlives the server's
// loop, lets go of it.
class PipeSource final : public ByteSource {
public:
    explicit PipeSource(int fd) : fd_(fd), source_(fd) {}
    ~PipeSource() override { ::close(fd_); }
    Result<std::size_t> read_some(char* buffer, std::size_t size) override { return source_.read_some(buffer, size); }

private:
    int fd_;
    FdSource source_;
};

// The server running on its own thread, reading what the test writes into a pipe.
class RunningServer {
public:
    explicit RunningServer(WorkerServices services) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        input_ = fds[1];
        thread_ = std::thread([this, input = std::make_shared<PipeSource>(fds[0]), services = std::move(services)]() mutable {
            status_ = serve(std::move(input), out_, ServerOptions{}, std::move(services));
        });
    }
    ~RunningServer() { stop(); }

    void send(const json& message) {
        const std::string bytes = framed(message.dump());
        ASSERT_EQ(::write(input_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    json next_with_method(const std::string& method) {
        return out_.next([&](const json& m) { return m.value("method", "") == method; });
    }
    json answer_to(const json& id) {
        return out_.next([&](const json& m) { return !m.contains("method") && m.value("id", json()) == id; });
    }
    // Sends "exit" and ends the input; the server's exit status.
    Result<int> exit() {
        send(notification("exit"));
        stop();
        return status_;
    }

private:
    void stop() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
        if (thread_.joinable()) thread_.join();
    }

    WaitingSink out_;
    int input_ = -1;
    Result<int> status_ = 1;
    std::thread thread_;
};

json text_document(const std::string& uri) { return json{{"textDocument", {{"uri", uri}}}}; }

// A document whose analysis breaks an invariant gets an empty publication and a log message, and
// the server goes on: the next edit is analysed, a request whose answer breaks is answered with
// an error, other requests and the shutdown are answered.
TEST(Server, AFaultNeverEndsTheServer) {
    testing::ScratchDir dir;
    dir.mkdir(".git");
    const std::string path = dir / "a.mk";
    const std::string uri = "file://" + path;
    const SettingsSource settings_for = [](const WorkspaceState&, std::string_view) -> Result<config::Settings> {
        return testing::settings_with({testing::fake_rule(
            "MK105", [mark = testing::marker_check("MK105", "OLD")](const syntax::ParsedFile& parsed, std::string_view text) {
                if (text.find("BOOM") != std::string_view::npos) throw std::logic_error("broken");
                return mark(parsed, text);
            })});
    };
    WorkerServices services{
        [settings_for](const WorkspaceState& state) { return analyze_open_documents(state, settings_for); },
        [](const WorkspaceState& state, std::string_view method, const json& params,
           const DiagnosticsByPath& analysis) -> Result<json> {
            if (method == "textDocument/formatting") throw std::logic_error("formatting broken");
            return handle_document_request(state, method, params, analysis);
        }};
    RunningServer server(std::move(services));
    server.send(request(0, "initialize", {{"capabilities", json::object()}}));
    ASSERT_TRUE(server.answer_to(0).contains("result"));
    server.send(notification("initialized"));

    server.send(notification("textDocument/didOpen",
                             {{"textDocument", {{"uri", uri}, {"languageId", "make"}, {"version", 1}, {"text", "X = OLD BOOM\n"}}}}));
    EXPECT_EQ(server.next_with_method("textDocument/publishDiagnostics")["params"],
              (json{{"diagnostics", json::array()}, {"uri", uri}, {"version", 1}}));
    EXPECT_EQ(server.next_with_method("window/logMessage")["params"],
              (json{{"message", "Oxle could not analyze " + path + ": internal error: broken"}, {"type", 1}}));

    server.send(notification("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                                        {"contentChanges", json::array({{{"text", "X = OLD\n"}}})}}));
    const json published = server.next_with_method("textDocument/publishDiagnostics")["params"];
    EXPECT_EQ(published["version"], 2);
    ASSERT_EQ(published["diagnostics"].size(), 1u) << published.dump();
    EXPECT_EQ(published["diagnostics"][0]["code"], "MK105");

    server.send(request(1, "textDocument/formatting", text_document(uri)));
    EXPECT_EQ(server.answer_to(1)["error"], (json{{"code", -32603}, {"message", "internal error: formatting broken"}}));
    server.send(request(2, "textDocument/documentSymbol", text_document(uri)));
    EXPECT_EQ(server.answer_to(2)["result"].size(), 1u);
    server.send(request(3, "shutdown"));
    EXPECT_TRUE(server.answer_to(3).contains("result"));
    auto status = server.exit();
    ASSERT_TRUE(status.has_value()) << status.error().to_string();
    EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace oxle::lsp
