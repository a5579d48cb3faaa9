#pragma once
// The real file system behind the analysis's seam, counting every question per path.

#include <map>
#include <string>

#include "rules/prerequisites/file_system_view.h"

namespace oxle::rules::prerequisites::testing {

class CountingFileSystem final : public FileSystemView {
public:
    bool may_exist(const std::string& path) const override {
        ++probes[path];
        return real_file_system().may_exist(path);
    }
    ListingOutcome list(const std::string& directory,
                        const std::function<bool(std::string_view)>& entry) const override {
        ++listings[directory];
        return real_file_system().list(directory, entry);
    }

    mutable std::map<std::string, int> probes;
    mutable std::map<std::string, int> listings;
};

}  // namespace oxle::rules::prerequisites::testing
