#pragma once
// A temporary directory for the generated files of one benchmark process, removed at exit.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace oxle::bench {

struct ScratchTree {
    std::filesystem::path root;
    ScratchTree() {
        char pattern[] = "/tmp/oxle-bench-XXXXXX";
        root = mkdtemp(pattern);
    }
    ~ScratchTree() { std::filesystem::remove_all(root); }
};

inline ScratchTree& scratch() {
    static ScratchTree tree;
    return tree;
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace oxle::bench
