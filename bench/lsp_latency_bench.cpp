// Latency of the language server as an editor feels it: the built `oxle server` is started and
// spoken to over pipes; a document of 10,000 lines (corpus Makefiles one after another) is opened,
// then edited by 50 single-character insertions, one at a time. For each edit the time from
// sending textDocument/didChange to reading the publishDiagnostics of that version is measured;
// the median and the worst are printed, with the time to the first publication after opening.
//
// Usage: lsp_latency_bench [lines] [changes]   ($OXLE: the binary, default the `oxle` beside this
// program; $OXLE_CORPUS: the corpus). Pin it to one core with `taskset -c 0`, which the server
// inherits.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "corpus_files.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// `oxle server` as a child process with framed messages on its standard input and output.
class ServerProcess {
public:
    explicit ServerProcess(const std::string& binary) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[1]);
            ::close(out[0]);
            ::execl(binary.c_str(), binary.c_str(), "server", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    // The end of input ends the server; its output is read until then.
    ~ServerProcess() {
        ::close(in_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(out_);
    }

    void send(const json& message) {
        const std::string body = message.dump();
        const std::string bytes = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        for (std::size_t written = 0; written < bytes.size();) {
            const ssize_t n = ::write(in_, bytes.data() + written, bytes.size() - written);
            if (n <= 0) throw std::runtime_error("the server stopped reading");
            written += static_cast<std::size_t>(n);
        }
    }

    json next() {
        while (true) {
            const std::size_t blank = buffer_.find("\r\n\r\n");
            if (blank != std::string::npos) {
                const std::size_t length = std::stoul(buffer_.substr(16, blank - 16));
                if (buffer_.size() >= blank + 4 + length) {
                    json message = json::parse(buffer_.substr(blank + 4, length));
                    buffer_.erase(0, blank + 4 + length);
                    return message;
                }
            }
            char chunk[65536];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) throw std::runtime_error("the server ended its output");
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // The publication of `version` for `uri`; everything before it is passed over.
    json publication(const std::string& uri, std::int64_t version) {
        while (true) {
            json message = next();
            if (message.value("method", "") == "window/showMessage") throw std::runtime_error(message.dump());
            if (message.value("method", "") != "textDocument/publishDiagnostics") continue;
            const json& params = message["params"];
            if (params["uri"] == uri && params.value("version", std::int64_t(-1)) == version) return message;
        }
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
};

std::string default_binary() {
    if (const char* configured = std::getenv("OXLE"); configured && *configured) return configured;
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "oxle").string();
}

// Corpus Makefiles in path order, each ending with a line feed, cut at `lines` lines.
std::string document_of(std::size_t lines) {
    std::vector<oxle::bench::CorpusFile> files = oxle::bench::load_corpus();
    std::ranges::sort(files, {}, &oxle::bench::CorpusFile::path);
    std::string text;
    std::size_t count = 0;
    for (const auto& file : files) {
        for (std::size_t at = 0; at < file.text.size() && count < lines;) {
            std::size_t end = file.text.find('\n', at);
            end = end == std::string::npos ? file.text.size() : end;
            text.append(file.text, at, end - at).push_back('\n');
            ++count;
            at = end + 1;
        }
        if (count == lines) break;
    }
    if (count < lines) throw std::runtime_error("the corpus holds fewer lines than asked for");
    return text;
}

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

json notification(std::string method, json params) {
    return json{{"jsonrpc", "2.0"}, {"method", std::move(method)}, {"params", std::move(params)}};
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    const std::size_t lines = argc > 1 ? std::stoul(argv[1]) : 10000;
    const std::size_t changes = argc > 2 ? std::stoul(argv[2]) : 50;
    try {
        const std::string text = document_of(lines);
        // An unsaved document in a directory that does not exist: nothing on disk is read for it.
        const std::string uri = "file:///nonexistent-oxle-bench/Makefile";
        ServerProcess server(default_binary());
        server.send(json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", json::object()}}}});
        server.next();
        server.send(notification("initialized", json::object()));

        const Clock::time_point opened = Clock::now();
        server.send(notification("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"version", 0}, {"text", text}}}}));
        const json first = server.publication(uri, 0);
        const double open_ms = milliseconds(Clock::now() - opened);

        std::vector<double> latencies;
        for (std::size_t i = 1; i <= changes; ++i) {
            // Typing at the end of a line spread over the document.
            const std::size_t line = (i * 197 + 13) % lines;
            const json position{{"character", 10000}, {"line", line}};
            const json change{{"range", {{"end", position}, {"start", position}}}, {"text", "x"}};
            const auto version = static_cast<std::int64_t>(i);
            const Clock::time_point sent = Clock::now();
            server.send(notification("textDocument/didChange", {{"contentChanges", json::array({change})},
                                                                {"textDocument", {{"uri", uri}, {"version", version}}}}));
            server.publication(uri, version);
            latencies.push_back(milliseconds(Clock::now() - sent));
        }
        server.send(json{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}});
        while (server.next().value("id", json()) != 2) {
        }
        server.send(notification("exit", json::object()));

        std::vector<double> sorted = latencies;
        std::ranges::sort(sorted);
        const double median = sorted.size() % 2 ? sorted[sorted.size() / 2]
                                                : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
        std::printf("document: %zu lines, %zu bytes, %zu findings\n", lines, text.size(), first["params"]["diagnostics"].size());
        std::printf("open to first publication: %.1f ms\n", open_ms);
        std::printf("change to publication over %zu changes: median %.1f ms, worst %.1f ms, best %.1f ms\n", sorted.size(),
                    median, sorted.back(), sorted.front());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lsp_latency_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
