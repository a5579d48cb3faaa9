/*
 * Tests the LSP transport. MessageReader cuts Content-Length framed input into bodies, and
 * parse_json_body reports where JSON reading stopped. reader_loop sends each outcome as a
 * ServerEvent on a bounded channel, write_message frames outgoing messages, and the protocol
 * helpers shape responses. frame_all reads through a TextSource given a piece size, recording each
 * body and then "end" or the error, so tests can check the results do not depend on how reads are
 * split.
 */
#include "lsp/message_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/json_body.h"
#include "lsp/message_writer.h"
#include "lsp/protocol.h"
#include "lsp_test_support.h"

namespace oxle::lsp {
namespace {

using testing::framed;

// Every body of the input, then how the input ended: "end" or the transport error.
std::vector<std::string> frame_all(const std::string& input, std::size_t piece) {
    // piece is the read size handed to TextSource, which lets a single byte or a whole input come
    // per read.
    TextSource source(input, piece);
    MessageReader reader(source);
    std::vector<std::string> out;
    while (true) {
        // next_body yields an error, an empty value at a clean end of input, or the body text.
        auto body = reader.next_body();
        if (!body) {
            out.push_back("error: " + body.error().outermost());
            return out;
        }
        if (!*body) {
            out.push_back("end");
            return out;
        }
        out.push_back(**body);
    }
}

TEST(MessageReader, FramesTheSameWhateverTheReadsLookLike) {
    // The third Content-Length is 4 because it counts bytes: two quotes and a two-byte UTF-8
    // sequence.
    const std::string input = framed("{\"a\":1}") + framed("[]") + "Content-Length: 4\r\n\r\n\"\xC3\xA9\"";
    for (std::size_t piece : {1, 2, 7, 8192}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(frame_all(input, piece), (std::vector<std::string>{"{\"a\":1}", "[]", "\"\xC3\xA9\"", "end"}));
    }
}

TEST(MessageReader, AcceptedHeaders) {
    // With this padding the header block, blank line included, is exactly 8192 bytes. The next
    // test uses 8193 and is refused.
    const std::string padding(8192 - std::string("Content-Length: 2\r\nX: \r\n\r\n").size(), 'x');
    // Header names match regardless of case. The value may carry spaces, a tab and a leading plus
    // sign. Content-Type may repeat, and "UTF8" and "utf-8" with spaces around "=" are accepted.
    // Unknown headers are ignored, even with a second colon.
    const std::vector<std::string> cases = {
        "content-length: 2\r\n\r\n{}",
        "Content-Length:  +2 \t\r\n\r\n{}",
        "Content-Type: application/json; charset=UTF8\r\nContent-Length: 2\r\n\r\n{}",
        "Content-Type: application/json\r\nContent-Length: 2\r\nContent-Type: a; x=y; charset = utf-8\r\n\r\n{}",
        "Content-Length: 2\r\nX-Other: ignored: really\r\n\r\n{}",
        "Content-Length: 2\r\nX: " + padding + "\r\n\r\n{}",  // a header block of exactly 8192 bytes
    };
    for (const std::string& input : cases) {
        SCOPED_TRACE(input.substr(0, 80));
        EXPECT_EQ(frame_all(input, 8192), (std::vector<std::string>{"{}", "end"}));
    }
}

TEST(MessageReader, RefusedHeadersEndTheInput) {
    const std::string padding(8193 - std::string("Content-Length: 2\r\nX: \r\n\r\n").size(), 'x');
    struct Case {
        std::string input;
        std::string error;
    };
    // Valid non-ASCII UTF-8 fails as non-ASCII, while an invalid byte fails with the UTF-8 error.
    // A space before the colon means the name is not Content-Length. 2^64 fails to parse, while
    // 2^64-1 parses and then exceeds 8 MiB, as does 8388609. A quoted charset is refused. A body
    // shorter than its Content-Length fails on the read.
    const std::vector<Case> cases = {
        {"Content-Length: 2\r\n", "Truncated LSP headers"},
        {"Content-Length: 2\r", "LSP headers must be ASCII with CRLF endings"},
        {"Content-Length: 2\n\r\n{}", "LSP headers must be ASCII with CRLF endings"},
        {"X: \xC3\xA9\r\nContent-Length: 2\r\n\r\n{}", "LSP headers must be ASCII with CRLF endings"},
        {"X: \xFF\r\nContent-Length: 2\r\n\r\n{}", "stream did not contain valid UTF-8"},
        {"Content-Length : 2\r\n\r\n{}", "Missing Content-Length"},
        {"Bad header\r\n\r\n", "Invalid LSP header"},
        {"Content-Length: 2\r\ncontent-length: 2\r\n\r\n{}", "Duplicate Content-Length"},
        {"Content-Length: -1\r\n\r\n", "invalid digit found in string"},
        {"Content-Length: +\r\n\r\n", "invalid digit found in string"},
        {"Content-Length: 1 2\r\n\r\n", "invalid digit found in string"},
        {"Content-Length:   \r\n\r\n", "cannot parse integer from empty string"},
        {"Content-Length: 18446744073709551616\r\n\r\n", "number too large to fit in target type"},
        {"Content-Length: 18446744073709551615\r\n\r\n", "LSP message exceeds 8 MiB"},
        {"Content-Length: 8388609\r\n\r\n", "LSP message exceeds 8 MiB"},
        {"Content-Type: text/plain; charset=latin1\r\nContent-Length: 2\r\n\r\n{}", "Only UTF-8 LSP content is supported"},
        {"Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Length: 2\r\n\r\n{}", "Only UTF-8 LSP content is supported"},
        {"Content-Length: 2\r\nX: " + padding + "\r\n\r\n{}", "LSP headers exceed 8 KiB"},
        {"X: " + std::string(9000, 'y') + "\r\n\r\n", "LSP headers exceed 8 KiB"},
        {"Content-Length: 5\r\n\r\n{}", "failed to fill whole buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 80));
        EXPECT_EQ(frame_all(c.input, 8192).back(), "error: " + c.error);
    }
    // Empty input is a clean end, not an error.
    EXPECT_EQ(frame_all("", 8192), std::vector<std::string>{"end"});
    EXPECT_EQ(frame_all(framed("{}") + "Content-Length: 2\r\n", 8192),
              (std::vector<std::string>{"{}", "error: Truncated LSP headers"}));
    // A line cut off by the end of input is no complete header line.
    EXPECT_EQ(frame_all(framed("{}") + "Content", 8192),
              (std::vector<std::string>{"{}", "error: LSP headers must be ASCII with CRLF endings"}));
}

TEST(MessageReader, ABodyOfExactlyTheLimitIsRead) {
    // The quotes bring the body to exactly kMaxBodyBytes, so it is valid JSON at the limit.
    std::string body = "\"" + std::string(kMaxBodyBytes - 2, 'a') + "\"";
    auto bodies = frame_all(framed(body), 8192);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0].size(), kMaxBodyBytes);
    EXPECT_EQ(bodies[1], "end");
}

TEST(JsonBody, ErrorsSayWhereReadingStopped) {
    struct Case {
        std::string body;
        std::string error;
    };
    // Lines and columns are 1-based. The 129th opening bracket fails at column 129, while brackets
    // inside a string do not count toward the depth. A body of the maximum size stops at the same
    // depth.
    const std::vector<Case> cases = {
        {"{} x", "syntax error while parsing value - invalid literal; last read: '{} x'; expected end of input at line 1 column 4"},
        {"{\n \"a\": tru }", "syntax error while parsing value - invalid literal; last read: '\"a\": tru ' at line 2 column 10"},
        {std::string(200, '['), "nesting deeper than 128 levels at line 1 column 129"},
        {"{\"[[[\": \n" + std::string(128, '[') + "{}", "nesting deeper than 128 levels at line 2 column 128"},
        {std::string(kMaxBodyBytes, '['), "nesting deeper than 128 levels at line 1 column 129"},
        {"[1,\n 1e999]", "number overflow parsing '1e999' at line 2 column 6"},
        {"", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 40));
        auto value = parse_json_body(c.body);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().outermost(), c.error);
    }
    // Exactly 128 levels parse. Surrounding white space is allowed, and compact text reproduces
    // the input.
    const std::string deepest = std::string(128, '[') + std::string(128, ']');
    auto value = parse_json_body(" " + deepest + "\r\n\t ");
    ASSERT_TRUE(value) << value.error().outermost();
    EXPECT_EQ(compact_json_text(*value), deepest);
}

TEST(ReaderLoop, SendsMessagesParseErrorsAndTheEnd) {
    // reader_loop runs to its end on this thread before anything is received, so kEventCapacity
    // must hold every event. The sender is moved in, which is why the receiver reports nothing
    // after EndOfInput.
    auto [sender, receiver] = make_bounded_channel<ServerEvent>(kEventCapacity);
    TextSource source(framed("[1]") + framed("{} {}") + framed("{\"b\":2}"), 3);
    reader_loop(source, std::move(sender));
    auto first = receiver.receive();
    ASSERT_TRUE(first && std::holds_alternative<IncomingMessage>(*first));
    EXPECT_EQ(std::get<IncomingMessage>(*first).message, json::array({1}));
    auto second = receiver.receive();
    ASSERT_TRUE(second && std::holds_alternative<ParseError>(*second));
    // The parse error of "{} {}" does not stop the loop; the third message still arrives.
    EXPECT_NE(std::get<ParseError>(*second).text.find("at line 1 column 4"), std::string::npos);
    auto third = receiver.receive();
    ASSERT_TRUE(third && std::holds_alternative<IncomingMessage>(*third));
    auto fourth = receiver.receive();
    ASSERT_TRUE(fourth && std::holds_alternative<EndOfInput>(*fourth));
    EXPECT_FALSE(receiver.receive());
}

TEST(ReaderLoop, StopsAfterATransportError) {
    auto [sender, receiver] = make_bounded_channel<ServerEvent>(kEventCapacity);
    // The LF-only header line is a transport error, and the valid message after it is never read.
    TextSource source(framed("{}") + "Content-Length: 1\n\r\n" + framed("{}"));
    reader_loop(source, std::move(sender));
    EXPECT_TRUE(std::holds_alternative<IncomingMessage>(*receiver.receive()));
    auto error = receiver.receive();
    ASSERT_TRUE(error && std::holds_alternative<TransportError>(*error));
    EXPECT_EQ(std::get<TransportError>(*error).text, "LSP headers must be ASCII with CRLF endings");
    EXPECT_FALSE(receiver.receive());
}

TEST(WriteMessage, CompactSortedBodyWithItsByteLength) {
    testing::MemorySink sink;
    // The method carries non-ASCII text, and the \xFF byte is a value that is not valid UTF-8.
    ASSERT_TRUE(write_message(sink, notification_message("m\xC3\xA9", json{{"z", 1}, {"a", {{"y", nullptr}, {"b", "\xFF"}}}})));
    // Keys sorted at every depth, no white space, text that is not UTF-8 replaced.
    const std::string body = "{\"jsonrpc\":\"2.0\",\"method\":\"m\xC3\xA9\",\"params\":{\"a\":{\"b\":\"\xEF\xBF\xBD\",\"y\":null},\"z\":1}}";
    EXPECT_EQ(sink.bytes(), "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    // 74 is a byte count: each two- and three-byte sequence counts fully.
    EXPECT_EQ(body.size(), 74u);  // bytes, not characters
}

TEST(Protocol, MessageShapesAndIdKeys) {
    EXPECT_EQ(compact_json_text(error_response(nullptr, -32700, "bad")),
              "{\"error\":{\"code\":-32700,\"message\":\"bad\"},\"id\":null,\"jsonrpc\":\"2.0\"}");
    EXPECT_EQ(compact_json_text(result_response("x", json::array())), "{\"id\":\"x\",\"jsonrpc\":\"2.0\",\"result\":[]}");
    // The key is JSON text, so the number 7 and the string "7" stay distinct.
    EXPECT_EQ(request_id_key(7), "7");
    EXPECT_EQ(request_id_key("7"), "\"7\"");
    EXPECT_EQ(request_id_key(nullptr), "null");
}

}  // namespace
}  // namespace oxle::lsp
