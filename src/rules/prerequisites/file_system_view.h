#pragma once
// The two questions the prerequisite analysis asks the file system, behind one seam so that
// tests can count them: whether a path may exist, and which names a directory holds.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace oxle::rules::prerequisites {

enum class ListingOutcome : std::uint8_t {
    Listed,       // every entry was handed over, or the caller stopped early
    NotFound,     // the directory does not exist
    Failed,       // it exists but cannot be opened (permissions, not a directory, ...)
    EntryFailed,  // reading an entry failed part way
};

class FileSystemView {
public:
    virtual ~FileSystemView() = default;

    // The status of the path itself, a final symbolic link not followed: false only when the
    // system says it is not found; every other failure may hide a file, so it answers true.
    virtual bool may_exist(const std::string& path) const = 0;

    // Hands each entry name of `directory` ("." and ".." left out), in the order the system gives,
    // to `entry` until it returns false.
    virtual ListingOutcome list(const std::string& directory,
                                const std::function<bool(std::string_view)>& entry) const = 0;
};

// The real file system (lstat, opendir and readdir); stateless and shared.
const FileSystemView& real_file_system();

}  // namespace oxle::rules::prerequisites
