#pragma once
// File URIs and local paths. Pure functions: nothing here touches the file system.

#include <string>
#include <string_view>

#include "base/error.h"

namespace oxle::lsp {

// The path a "file://" URI names, percent-decoded, not yet made canonical. Only the empty host
// and "localhost" are accepted; a query or fragment is refused. Fails with "Only local file URIs
// are supported", "Expected an absolute local file URI", "Truncated URI escape", "Invalid URI
// escape", the UTF-8 decoder's message, or "NUL is not allowed in file paths".
Result<std::string> decode_file_uri(std::string_view uri);

// The URI of a local path: "file://" (or "file:///" before a relative path), then the path's
// bytes with everything but ASCII letters, digits and "-._~/:" percent-encoded in upper-case hex;
// bytes that are not UTF-8 count as U+FFFD.
std::string file_uri_for_path(std::string_view path);

}  // namespace oxle::lsp
