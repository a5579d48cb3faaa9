#pragma once
// The Makefiles of the benchmark corpus ($OXLE_CORPUS, else build/corpus, built by bench/build-corpus.sh),
// read and decoded as the runner would.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "base/utf8.h"

namespace oxle::bench {

struct CorpusFile {
    std::string path;
    std::string text;
};

// $OXLE_CORPUS, else build/corpus of the repository, where bench/build-corpus.sh puts it.
inline std::filesystem::path corpus_directory() {
    const char* configured = std::getenv("OXLE_CORPUS");
    return configured && *configured ? std::filesystem::path(configured)
                                     : std::filesystem::path(OXLE_SOURCE_DIR) / "build" / "corpus";
}

// The files below the corpus directory; the metadata files at its root (checksums, source list)
// are not Makefiles and are left out. Empty, with a message, when there is no corpus.
inline std::vector<CorpusFile> load_corpus() {
    namespace fs = std::filesystem;
    const fs::path directory = corpus_directory();
    std::vector<CorpusFile> files;
    if (!fs::is_directory(directory)) {
        std::fprintf(stderr, "corpus directory %s not found (run bench/build-corpus.sh or set OXLE_CORPUS); "
                     "corpus benchmarks skipped\n",
                     directory.c_str());
        return files;
    }
    std::error_code error;
    for (fs::recursive_directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file() || it->path().parent_path() == directory) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
        files.push_back({it->path().string(), utf8::decode_lossy(bytes)});
    }
    return files;
}

inline std::size_t total_bytes(const std::vector<CorpusFile>& files) {
    std::size_t total = 0;
    for (const CorpusFile& file : files) total += file.text.size();
    return total;
}

}  // namespace oxle::bench
