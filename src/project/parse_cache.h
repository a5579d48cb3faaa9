#pragma once
// Parses shared by the projects of one run: each source is read and parsed once, by the first
// build that needs it, and every later or concurrent build gets that same parse, read-only. A
// file that changes while the run goes on is therefore seen with one text by every project.
// Keys carry an optional version, so that an editor's documents can be cached per version.
// Safe to use from several threads at once.

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/once_cell.h"
#include "syntax/parsed_file.h"

namespace oxle::project {

using SharedParse = std::shared_ptr<const syntax::ParsedFile>;

struct SourceKey {
    std::string path;                     // canonical
    std::optional<std::int64_t> version;  // a document's version; none for the file on disk

    auto operator<=>(const SourceKey&) const = default;
};

class ParseCache {
public:
    // The parse of the text `read` gives, read and parsed on the first call for `key` only; a
    // failed read is kept as well, so every caller sees one outcome.
    Result<SharedParse> get(const SourceKey& key, const std::function<Result<std::string>()>& read);

    // How many texts this cache has parsed.
    std::size_t parse_count() const { return parses_; }

private:
    using Cell = OnceCell<Result<SharedParse>>;

    std::mutex mutex_;
    std::map<SourceKey, std::unique_ptr<Cell>> cells_;  // cells stay put while the map grows
    std::atomic<std::size_t> parses_{0};
};

}  // namespace oxle::project
