/*
 * Table tests for decode_file_uri and file_uri_for_path. Decoding accepts only "file:" URIs with
 * an empty or "localhost" authority and no query or fragment. It percent-decodes the path and
 * requires valid UTF-8 without NUL. Encoding escapes bytes that would be read as syntax and
 * replaces invalid UTF-8. Errors are compared by their outermost message.
 */
#include "lsp/file_uri.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oxle::lsp {
namespace {

TEST(FileUri, Decoding) {
    struct Case {
        std::string uri;
        std::string path_or_error;
        bool ok;
    };
    // The scheme is matched case-sensitively and "+" stays literal. Escapes take hex digits of
    // either case. UTF-8 error indexes count from the start of the decoded path, where "/tmp/"
    // takes bytes 0 to 4, so the bad byte sits at index 5.
    const std::vector<Case> cases = {
        {"file:///tmp/a%20b.mk", "/tmp/a b.mk", true},
        {"file://localhost/tmp/x.mk", "/tmp/x.mk", true},
        {"file:///a+b/%7e%2F%C3%A9", "/a+b/~/\xC3\xA9", true},
        {"file:///%41%62", "/Ab", true},
        {"untitled:Untitled-1", "Only local file URIs are supported", false},
        {"file:/", "Only local file URIs are supported", false},
        {"FILE:///tmp/x", "Only local file URIs are supported", false},
        {"file://", "Expected an absolute local file URI", false},
        {"file://localhost", "Expected an absolute local file URI", false},
        {"file://host/tmp/x", "Expected an absolute local file URI", false},
        {"file:///tmp/x?x=1", "Expected an absolute local file URI", false},
        {"file:///tmp/x#top", "Expected an absolute local file URI", false},
        {"file:///tmp/x%2", "Truncated URI escape", false},
        {"file:///tmp/x%", "Truncated URI escape", false},
        {"file:///tmp/%zz", "Invalid URI escape", false},
        {"file:///tmp/%+1", "Invalid URI escape", false},
        {"file:///tmp/%00", "NUL is not allowed in file paths", false},
        {"file:///tmp/%FF", "invalid utf-8 sequence of 1 bytes from index 5", false},
        {"file:///tmp/%E2%82(", "invalid utf-8 sequence of 2 bytes from index 5", false},
        {"file:///tmp/%E0%80", "invalid utf-8 sequence of 1 bytes from index 5", false},
        {"file:///tmp/%F0%9F%98", "incomplete utf-8 byte sequence from index 5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        auto path = decode_file_uri(c.uri);
        // ASSERT, so that *path is never read from a failed result.
        ASSERT_EQ(path.has_value(), c.ok);
        EXPECT_EQ(c.ok ? *path : path.error().outermost(), c.path_or_error);
    }
}

TEST(FileUri, Encoding) {
    struct Case {
        std::string path;
        std::string uri;
    };
    const std::vector<Case> cases = {
        {"/tmp/a b.mk", "file:///tmp/a%20b.mk"},
        {"/p/100%#1.mk", "file:///p/100%25%231.mk"},
        {"/c:/x~y_z-1.MK", "file:///c:/x~y_z-1.MK"},
        {"rel/x.mk", "file:///rel/x.mk"},
        {"", "file:///"},
        {"/\xC3\xA9", "file:///%C3%A9"},
        {"/a\xFF", "file:///a%EF%BF%BD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(file_uri_for_path(c.path), c.uri);
    }
    // Encoding then decoding gives the path back.
    for (const std::string path : {"/tmp/a b.mk", "/p/100%#1?.mk", "/\xC3\xA9/\xF0\x9F\x98\x80"}) {
        EXPECT_EQ(decode_file_uri(file_uri_for_path(path)).value_or("failed"), path);
    }
}

}  // namespace
}  // namespace oxle::lsp
