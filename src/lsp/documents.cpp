/*
 * Keeps the store of open documents in step with the client's didOpen, didChange and didClose
 * notifications. apply_document_notification reads the URI and version, drops stale versions, and
 * routes the notification to opening or changing. Both of these build a new Document with a fresh
 * shared text and pass it to store_document, which enforces the size and count limits and refuses
 * a second URI for one path. A failed change leaves the stored document untouched, since the
 * changes are applied to a copy.
 */
#include "lsp/documents.h"

#include <optional>
#include <utility>

#include "base/paths.h"
#include "lsp/file_uri.h"
#include "lsp/positions.h"
#include "lsp/protocol.h"

namespace oxle::lsp {

namespace {

// The signed 64-bit version of a didOpen or didChange.
std::optional<std::int64_t> document_version(const json& text_document) {
    const json& version = member(text_document, "version");
    // A signed integer is taken as is; an unsigned one only up to INT64_MAX, so 2^63 or more, a
    // non-integer or a missing version gives no version.
    if (version.is_number_integer() && !version.is_number_unsigned()) return version.get<std::int64_t>();
    if (version.is_number_unsigned() && version.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
        return static_cast<std::int64_t>(version.get<std::uint64_t>());
    }
    return std::nullopt;
}

Result<std::string> document_path(std::string_view uri) {
    auto decoded = decode_file_uri(uri);
    if (!decoded) return decoded;
    // Decoding must succeed before the path is canonicalized; the stored path is what same_path
    // compares against the other open documents.
    return lenient_canonicalize(*decoded);
}

// Applies one entry of contentChanges to `text`.
Result<void> apply_change(std::string& text, const json& change) {
    const json& replacement = member(change, "text");
    if (!replacement.is_string()) return std::unexpected(Error("Missing replacement text"));
    if (!change.contains("range")) {
        text = replacement.get<std::string>();
    } else {
        const json& range = change["range"];
        auto start = position_to_offset(text, member(range, "start"));
        if (!start) return std::unexpected(std::move(start.error()));
        auto end = position_to_offset(text, member(range, "end"));
        if (!end) return std::unexpected(std::move(end.error()));
        if (*end < *start) return std::unexpected(Error("Reversed change range"));
        // Positions are converted against the text as earlier entries left it, so the entries
        // apply in order. Replacing offsets 2 to 5 of "abcdefg" with "X" gives "abXfg".
        text.replace(*start, *end - *start, replacement.get_ref<const std::string&>());
    }
    // Checked after each entry, so an oversized intermediate text fails the whole change.
    if (text.size() > kMaxDocumentBytes) return std::unexpected(Error("Document exceeds 8 MiB"));
    return {};
}

Result<bool> store_document(DocumentStore& documents, Document document) {
    // Sums every other open document; the document's own old text is left out because the new one
    // replaces it.
    std::size_t others = 0;
    for (const auto& [uri, open] : documents) {
        if (uri != document.uri) others += open.text->size();
    }
    const std::size_t size = document.text->size();
    const bool is_new = !documents.contains(document.uri);
    // A new URI is refused at the document-count limit, but a replacement of an open one is not.
    if (size > kMaxDocumentBytes || size + others > kMaxOpenDocumentBytes ||
        (is_new && documents.size() >= kMaxOpenDocuments)) {
        return std::unexpected(Error("Open document size limit exceeded"));
    }
    for (const auto& [uri, open] : documents) {
        if (uri != document.uri && same_path(open.path, document.path)) {
            return std::unexpected(Error("Document is already open through another URI"));
        }
    }
    std::string key = document.uri;
    documents.insert_or_assign(std::move(key), std::move(document));
    return true;
}

Result<bool> open_document(DocumentStore& documents, std::string uri, std::int64_t version, const json& text_document) {
    const json& text = member(text_document, "text");
    if (!text.is_string()) return std::unexpected(Error("Missing document text"));
    auto path = document_path(uri);
    if (!path) return std::unexpected(std::move(path.error()));
    return store_document(documents, Document{std::move(uri), std::move(*path),
                                              std::make_shared<const std::string>(text.get<std::string>()), version});
}

Result<bool> change_document(DocumentStore& documents, const std::string& uri, std::int64_t version, const json& params) {
    auto open = documents.find(uri);
    if (open == documents.end()) return std::unexpected(Error("Document is not open"));
    const json& changes = member(params, "contentChanges");
    if (!changes.is_array()) return std::unexpected(Error("Missing changes"));
    std::string text = *open->second.text;
    for (const json& change : changes) {
        if (auto applied = apply_change(text, change); !applied) return std::unexpected(std::move(applied.error()));
    }
    return store_document(documents, Document{open->second.uri, open->second.path,
                                              std::make_shared<const std::string>(std::move(text)), version});
}

}  // namespace

Result<bool> apply_document_notification(DocumentStore& documents, std::string_view method, const json& params) {
    // Watched-file and save notifications change no stored text and count as handled.
    if (method.starts_with("workspace/") || method == "textDocument/didSave") return true;
    const json& text_document = member(params, "textDocument");
    const json& uri_value = member(text_document, "uri");
    if (!uri_value.is_string()) return std::unexpected(Error("Missing document URI"));
    std::string uri = uri_value.get<std::string>();
    // Closing reports whether the URI was open; no version is needed.
    if (method == "textDocument/didClose") return documents.erase(uri) > 0;

    const auto version = document_version(text_document);
    if (!version) return std::unexpected(Error("Missing document version"));
    // A version not newer than the stored one is ignored and reported as false, so a replayed or
    // out-of-order open or change alters nothing.
    if (auto open = documents.find(uri); open != documents.end() && open->second.version >= *version) return false;
    if (method == "textDocument/didOpen") return open_document(documents, std::move(uri), *version, text_document);
    return change_document(documents, uri, *version, params);
}

}  // namespace oxle::lsp
