#include "project/parse_cache.h"

#include <utility>

namespace oxle::project {

Result<SharedParse> ParseCache::get(const SourceKey& key, const std::function<Result<std::string>()>& read) {
    Cell* cell = nullptr;
    {
        // Only finding the cell is serialised; reading and parsing happen outside the lock, so
        // builds wait only for the files they share.
        std::lock_guard lock(mutex_);
        auto& slot = cells_[key];
        if (!slot) slot = std::make_unique<Cell>();
        cell = slot.get();
    }
    return cell->get_or_init([&]() -> Result<SharedParse> {
        auto text = read();
        if (!text) return std::unexpected(std::move(text.error()));
        ++parses_;
        return std::make_shared<const syntax::ParsedFile>(syntax::parse_owned_makefile(std::move(*text)));
    });
}

}  // namespace oxle::project
