/*
 * Implements the real-file-system side of the seam with POSIX calls. may_exist asks lstat about
 * the path itself, list walks a directory with opendir and readdir, and real_file_system hands out
 * one shared stateless instance. A small handle owns the DIR pointer, so every return out of the
 * listing loop closes it.
 */
#include "rules/prerequisites/file_system_view.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

namespace oxle::rules::prerequisites {

namespace {

class DirectoryHandle {
public:
    explicit DirectoryHandle(DIR* directory) : directory_(directory) {}
    ~DirectoryHandle() {
        if (directory_ != nullptr) closedir(directory_);
    }
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;

    DIR* get() const { return directory_; }

private:
    DIR* directory_;
};

class RealFileSystem final : public FileSystemView {
public:
    bool may_exist(const std::string& path) const override {
        struct stat status {};
        if (lstat(path.c_str(), &status) == 0) return true;
        return errno != ENOENT;
    }

    ListingOutcome list(const std::string& directory,
                        const std::function<bool(std::string_view)>& entry) const override {
        DirectoryHandle handle(opendir(directory.c_str()));
        if (handle.get() == nullptr) return errno == ENOENT ? ListingOutcome::NotFound : ListingOutcome::Failed;
        while (true) {
            // readdir returns null both at the end of the directory and on an error; setting errno
            // to zero beforehand is the only way to tell the two apart.
            errno = 0;
            const dirent* read = readdir(handle.get());
            if (read == nullptr) return errno == 0 ? ListingOutcome::Listed : ListingOutcome::EntryFailed;
            const std::string_view name = read->d_name;
            if (name == "." || name == "..") continue;
            if (!entry(name)) return ListingOutcome::Listed;
        }
    }
};

}  // namespace

const FileSystemView& real_file_system() {
    static const RealFileSystem file_system;
    return file_system;
}

}  // namespace oxle::rules::prerequisites
