#pragma once
// Parses shared by the projects and jobs of one run: each source is read and parsed once, by the
// first build that needs it, and every later or concurrent build gets that same parse,
// read-only. A file that changes while the run goes on is therefore seen with one text by every
// project. Keys carry an optional version, so that an editor's documents can be cached per
// version. The last reader of a file (its own job) takes the parse out, so the cache holds a
// parse only while someone may still ask for it. Safe to use from several threads at once.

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
#include <string_view>

#include "base/error.h"
#include "base/once_cell.h"
#include "base/source_text.h"
#include "syntax/parsed_file.h"

namespace oxle::project {

using SharedParse = std::shared_ptr<const syntax::ParsedFile>;

struct SourceKey {
    std::string path;                     // canonical
    std::optional<std::int64_t> version;  // a document's version; none for the file on disk

    auto operator<=>(const SourceKey&) const = default;
};

// One source's parse and what decoding its bytes found.
struct CachedParse {
    SharedParse parse;
    bool had_bom = false;
    std::optional<std::size_t> first_invalid_byte;  // see SourceText
    std::optional<FileIdentity> identity = std::nullopt;  // see SourceText
};

class ParseCache {
public:
    using Read = std::function<Result<SourceText>()>;

    // The parse of the text `read` gives, read and parsed on the first call for `key` only; a
    // failed read is kept as well, so every caller sees one outcome.
    Result<CachedParse> get(const SourceKey& key, const Read& read);
    // The same for the file on disk at the canonical `path`, read as projects read their files.
    Result<CachedParse> get_file(std::string_view path);

    // The parse kept for `key`, which the cache then forgets; none when there is no successful
    // one. For the last reader of a file: a later `get` reads the file again.
    std::optional<CachedParse> take(const SourceKey& key);

    // Forgets the parse of `key` when no reader but the first has asked for it, so a file that
    // its first reader is done with does not stay in memory for readers that may never come;
    // one that did come is likely to have company and is kept.
    void release(const SourceKey& key);

    // How many texts this cache has parsed, and how many entries it holds now.
    std::size_t parse_count() const { return parses_; }
    std::size_t size() const;

private:
    struct Cell {
        OnceCell<Result<CachedParse>> outcome;
        std::size_t requests = 0;  // calls of `get`, counted under the cache's lock
    };

    mutable std::mutex mutex_;
    // Shared so that a reader still inside a cell keeps it while `take` drops the entry.
    std::map<SourceKey, std::shared_ptr<Cell>> cells_;
    std::atomic<std::size_t> parses_{0};
};

}  // namespace oxle::project
