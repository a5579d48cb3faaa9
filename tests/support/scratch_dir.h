#pragma once
// A temporary directory for one test, removed afterwards, and a scoped change of the test
// process's current directory.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace oxle::testing {

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "oxle-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        // Canonical, so that expectations hold where the temporary directory is a symbolic link.
        path_ = std::filesystem::canonical(pattern).string();
    }
    ~ScratchDir() {
        std::error_code ignored;
        // A test may have locked a directory; its owner may always unlock it to clear it out.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
        }
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    // Writes a file (creating its directories) and returns its full path.
    std::string write(const std::string& relative, const std::string& content) const {
        std::filesystem::path full = std::filesystem::path(path_) / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
        return full.string();
    }
    std::string mkdir(const std::string& relative) const {
        std::filesystem::create_directories(std::filesystem::path(path_) / relative);
        return *this / relative;
    }
    std::string symlink(const std::string& target, const std::string& relative) const {
        std::filesystem::path full = std::filesystem::path(path_) / relative;
        std::filesystem::create_directories(full.parent_path());
        std::filesystem::create_symlink(target, full);
        return full.string();
    }

    // Hands the directory and everything in it to another user (needs root), so that a program
    // run as that user may work in it.
    void give_to(uid_t user, gid_t group) const {
        if (::lchown(path_.c_str(), user, group) != 0) throw std::runtime_error("lchown failed");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
            if (::lchown(entry.path().c_str(), user, group) != 0) throw std::runtime_error("lchown failed");
        }
    }

private:
    std::string path_;
};

// Changes the current directory of the test process for one scope.
class CurrentDirGuard {
public:
    explicit CurrentDirGuard(const std::string& directory) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    ~CurrentDirGuard() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    CurrentDirGuard(const CurrentDirGuard&) = delete;
    CurrentDirGuard& operator=(const CurrentDirGuard&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace oxle::testing
