#include "project/parse_cache.h"

#include <utility>

#include "project/include_resolution.h"

namespace oxle::project {

Result<CachedParse> ParseCache::get(const SourceKey& key, const Read& read) {
    std::shared_ptr<Cell> cell;
    {
        // Only finding the cell is serialised; reading and parsing happen outside the lock, so
        // builds wait only for the files they share.
        std::lock_guard lock(mutex_);
        auto& slot = cells_[key];
        if (!slot) slot = std::make_shared<Cell>();
        ++slot->requests;
        cell = slot;
    }
    return cell->outcome.get_or_init([&]() -> Result<CachedParse> {
        auto source = read();
        if (!source) return std::unexpected(std::move(source.error()));
        ++parses_;
        auto parse = std::make_shared<const syntax::ParsedFile>(syntax::parse_owned_makefile(std::move(source->text)));
        return CachedParse{std::move(parse), source->had_bom, source->first_invalid_byte, source->identity};
    });
}

Result<CachedParse> ParseCache::get_file(std::string_view path) {
    return get(SourceKey{std::string(path), std::nullopt}, [path] { return read_source_file(path); });
}

std::optional<CachedParse> ParseCache::take(const SourceKey& key) {
    std::shared_ptr<Cell> cell;
    {
        std::lock_guard lock(mutex_);
        auto found = cells_.find(key);
        if (found == cells_.end()) return std::nullopt;
        cell = std::move(found->second);
        cells_.erase(found);
    }
    // Waits for a parse still under way; a cell whose parse failed with an exception reads as
    // nothing to take.
    const Result<CachedParse>& outcome =
        cell->outcome.get_or_init([]() -> Result<CachedParse> { return std::unexpected(Error("no parse")); });
    if (!outcome) return std::nullopt;
    return *outcome;
}

void ParseCache::release(const SourceKey& key) {
    std::shared_ptr<Cell> cell;  // freed outside the lock
    std::lock_guard lock(mutex_);
    auto found = cells_.find(key);
    if (found == cells_.end() || found->second->requests > 1) return;
    cell = std::move(found->second);
    cells_.erase(found);
}

std::size_t ParseCache::size() const {
    std::lock_guard lock(mutex_);
    return cells_.size();
}

}  // namespace oxle::project
