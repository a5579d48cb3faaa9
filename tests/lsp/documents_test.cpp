/*
 * Tests apply_document_notification against a DocumentStore: opening, changing and closing
 * documents by URI, ignoring versions that are not newer, applying ranged edits, refusing bad
 * notifications without touching the store, and limits on size and count. Each call returns
 * Result<bool>, true when the store changed. message_of folds that into "changed", "unchanged" or
 * the outermost error text, so each case compares as one string. The fixture builds URIs inside a
 * scratch directory and reads the stored text back by name.
 */
#include "lsp/documents.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scratch_dir.h"

namespace oxle::lsp {
namespace {

using oxle::testing::ScratchDir;

// Version and text are json so cases can pass wrong types, such as a double, an oversized unsigned
// number or null.
json open_params(const std::string& uri, json version, json text) {
    return json{{"textDocument", {{"uri", uri}, {"version", std::move(version)}, {"text", std::move(text)}}}};
}

json change_params(const std::string& uri, json version, json changes) {
    return json{{"textDocument", {{"uri", uri}, {"version", std::move(version)}}}, {"contentChanges", std::move(changes)}};
}

// Every change carries rangeLength 999; the expected texts show that the range alone decides what
// is replaced.
json range_change(int start_line, int start_character, int end_line, int end_character, std::string text) {
    return json{{"range",
                 {{"start", {{"line", start_line}, {"character", start_character}}},
                  {"end", {{"line", end_line}, {"character", end_character}}}}},
                {"text", std::move(text)},
                {"rangeLength", 999}};
}

std::string message_of(const Result<bool>& outcome) { return outcome ? (*outcome ? "changed" : "unchanged") : outcome.error().outermost(); }

class DocumentStoreTest : public ::testing::Test {
protected:
    // The name is appended without escaping, so callers write percent escapes such as "a%20b.mk"
    // themselves.
    std::string uri(const std::string& name) const { return "file://" + dir_.path() + "/" + name; }
    Result<bool> apply(std::string_view method, const json& params) { return apply_document_notification(store_, method, params); }
    // The stored text is dereferenced, so the document must be open.
    const std::string& text_of(const std::string& name) { return *store_.at(uri(name)).text; }

    ScratchDir dir_;
    DocumentStore store_;
};

TEST_F(DocumentStoreTest, OpenChangeCloseAndVersions) {
    EXPECT_EQ(message_of(apply("textDocument/didOpen", open_params(uri("a%20b.mk"), 5, "all:\n"))), "changed");
    const Document& document = store_.at(uri("a%20b.mk"));
    // The stored path has the escape decoded, while the store is still looked up by the URI.
    EXPECT_EQ(document.path, dir_ / "a b.mk");
    EXPECT_EQ(document.version, 5);
    // Not newer: nothing happens, for didOpen and didChange alike.
    EXPECT_EQ(message_of(apply("textDocument/didOpen", open_params(uri("a%20b.mk"), 5, "x"))), "unchanged");
    EXPECT_EQ(message_of(apply("textDocument/didChange", change_params(uri("a%20b.mk"), 4, json::array({{{"text", "x"}}})))),
              "unchanged");
    EXPECT_EQ(text_of("a%20b.mk"), "all:\n");
    // Two changes, the second placed in the text the first produced.
    auto changes = json::array({range_change(0, 3, 0, 4, " x"), range_change(0, 0, 0, 0, "\xF0\x9F\x98\x80")});
    EXPECT_EQ(message_of(apply("textDocument/didChange", change_params(uri("a%20b.mk"), 6, changes))), "changed");
    EXPECT_EQ(text_of("a%20b.mk"), "\xF0\x9F\x98\x80" "all x\n");
    // Character 2 counts the four-byte character as two UTF-16 code units, so the insertion lands
    // at byte 4, just before "all".
    changes = json::array({range_change(0, 2, 0, 2, "-")});
    EXPECT_EQ(message_of(apply("textDocument/didChange", change_params(uri("a%20b.mk"), 7, changes))), "changed");
    EXPECT_EQ(text_of("a%20b.mk"), "\xF0\x9F\x98\x80" "-all x\n");
    // An empty list of changes still advances the version.
    EXPECT_EQ(message_of(apply("textDocument/didChange", change_params(uri("a%20b.mk"), 8, json::array()))), "changed");
    EXPECT_EQ(store_.at(uri("a%20b.mk")).version, 8);
    EXPECT_EQ(message_of(apply("textDocument/didClose", json{{"textDocument", {{"uri", uri("a%20b.mk")}}}})), "changed");
    // Closing a document that is no longer open is "unchanged", not an error.
    EXPECT_EQ(message_of(apply("textDocument/didClose", json{{"textDocument", {{"uri", uri("a%20b.mk")}}}})), "unchanged");
    EXPECT_TRUE(store_.empty());
    // Saves and workspace notifications always count as a change, without reading anything.
    EXPECT_EQ(message_of(apply("textDocument/didSave", 5)), "changed");
    EXPECT_EQ(message_of(apply("workspace/didChangeConfiguration", nullptr)), "changed");
}

TEST_F(DocumentStoreTest, RefusedNotificationsLeaveTheStoreAsItWas) {
    // ASSERT, because every case below compares against this open document.
    ASSERT_TRUE(apply("textDocument/didOpen", open_params(uri("a.mk"), 1, "ab\n")));
    struct Case {
        std::string method;
        json params;
        std::string error;
    };
    // Each case must fail with its message and leave the single document at text "ab\n", version
    // 1. A version of 1.0 or of 2^63 (too large for a signed 64-bit integer) counts as missing.
    // The "localhost" URI and the "%61" escape both resolve to the path of the open a.mk. In the
    // last two cases the first change succeeds on its own, but the whole notification is still
    // refused.
    const std::vector<Case> cases = {
        {"textDocument/didOpen", json{{"textDocument", {{"version", 1}, {"text", ""}}}}, "Missing document URI"},
        {"textDocument/didClose", json::object(), "Missing document URI"},
        {"textDocument/didOpen", open_params(uri("b.mk"), 1.0, ""), "Missing document version"},
        {"textDocument/didOpen", open_params(uri("b.mk"), json(9223372036854775808ull), ""), "Missing document version"},
        {"textDocument/didOpen", open_params(uri("b.mk"), 1, nullptr), "Missing document text"},
        {"textDocument/didOpen", open_params("untitled:1", 1, ""), "Only local file URIs are supported"},
        {"textDocument/didOpen", open_params("file:///x?y", 1, ""), "Expected an absolute local file URI"},
        {"textDocument/didOpen", open_params(uri("%00"), 1, ""), "NUL is not allowed in file paths"},
        {"textDocument/didOpen", open_params("file://localhost" + dir_.path() + "/a.mk", 1, ""),
         "Document is already open through another URI"},
        {"textDocument/didOpen", open_params(uri("%61.mk"), 1, ""), "Document is already open through another URI"},
        {"textDocument/didChange", change_params(uri("b.mk"), 2, json::array()), "Document is not open"},
        {"textDocument/didChange", change_params(uri("a.mk"), 2, json::object()), "Missing changes"},
        {"textDocument/didChange", change_params(uri("a.mk"), 2, json::array({{{"text", 1}}})), "Missing replacement text"},
        {"textDocument/didChange", change_params(uri("a.mk"), 2, json::array({"x"})), "Missing replacement text"},
        {"textDocument/didChange", change_params(uri("a.mk"), 2, json::array({{{"range", nullptr}, {"text", ""}}})), "Missing line"},
        {"textDocument/didChange", change_params(uri("a.mk"), 2, json::array({range_change(5, 0, 5, 0, "")})), "Line outside buffer"},
        {"textDocument/didChange", change_params(uri("a.mk"), 2, json::array({range_change(0, 2, 0, 1, "")})), "Reversed change range"},
        // The first change applies, the second fails: the stored text stays.
        {"textDocument/didChange", change_params(uri("a.mk"), 2, json::array({{{"text", "zz"}}, range_change(0, 2, 0, 1, "")})),
         "Reversed change range"},
        {"textDocument/didChange",
         change_params(uri("a.mk"), 2, json::array({{{"text", std::string(kMaxDocumentBytes, 'a')}}, range_change(0, 0, 0, 0, "b")})),
         "Document exceeds 8 MiB"},
    };
    // The size is asserted so that text_of is never reached for a missing document.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.params.dump().substr(0, 100));
        EXPECT_EQ(message_of(apply(c.method, c.params)), c.error);
        ASSERT_EQ(store_.size(), 1u);
        EXPECT_EQ(text_of("a.mk"), "ab\n");
        EXPECT_EQ(store_.at(uri("a.mk")).version, 1);
    }
}

TEST_F(DocumentStoreTest, SizeAndCountLimits) {
    // A document of exactly kMaxDocumentBytes is accepted, and one byte more is refused. Growing
    // the full document by one byte through didChange gives the per-document error instead.
    EXPECT_EQ(message_of(apply("textDocument/didOpen", open_params(uri("big.mk"), 1, std::string(kMaxDocumentBytes, 'a')))), "changed");
    EXPECT_EQ(message_of(apply("textDocument/didOpen", open_params(uri("big1.mk"), 1, std::string(kMaxDocumentBytes + 1, 'a')))),
              "Open document size limit exceeded");
    auto changes = json::array({range_change(0, 0, 0, 0, "b")});
    EXPECT_EQ(message_of(apply("textDocument/didChange", change_params(uri("big.mk"), 2, changes))), "Document exceeds 8 MiB");
    // Together with big.mk, four documents of the maximum size are open; after that even a
    // one-byte document is refused.
    for (int i = 2; i <= 4; ++i) {
        ASSERT_EQ(message_of(apply("textDocument/didOpen", open_params(uri(std::to_string(i)), 1, std::string(kMaxDocumentBytes, 'a')))),
                  "changed");
    }
    EXPECT_EQ(message_of(apply("textDocument/didOpen", open_params(uri("5"), 1, "a"))), "Open document size limit exceeded");
    // Replacing a document counts its old text out.
    EXPECT_EQ(message_of(apply("textDocument/didOpen", open_params(uri("4"), 2, std::string(kMaxDocumentBytes, 'b')))), "changed");
    store_.clear();
    // kMaxOpenDocuments empty documents fill the count limit, and one more is refused with the
    // same message even though it is empty.
    for (std::size_t i = 0; i < kMaxOpenDocuments; ++i) {
        ASSERT_EQ(message_of(apply("textDocument/didOpen", open_params(uri(std::to_string(i)), 1, ""))), "changed");
    }
    EXPECT_EQ(message_of(apply("textDocument/didOpen", open_params(uri("one-more"), 1, ""))), "Open document size limit exceeded");
    // Replacing an already open document at a newer version is accepted while the count limit is
    // full.
    EXPECT_EQ(message_of(apply("textDocument/didOpen", open_params(uri("7"), 2, "x"))), "changed");
}

TEST_F(DocumentStoreTest, SymbolicLinksShareOnePath) {
    dir_.mkdir("real");
    // "link" is a symbolic link to "real", so both URIs name the same file.
    dir_.symlink(dir_ / "real", "link");
    ASSERT_TRUE(apply("textDocument/didOpen", open_params(uri("real/x.mk"), 1, "")));
    EXPECT_EQ(message_of(apply("textDocument/didOpen", open_params(uri("link/x.mk"), 1, ""))),
              "Document is already open through another URI");
    // The stored path is the real one, not the path through the link.
    EXPECT_EQ(store_.at(uri("real/x.mk")).path, dir_ / "real/x.mk");
}

}  // namespace
}  // namespace oxle::lsp
