#pragma once
// Replays the inputs of a directory (found by a fuzzer, or its seeds) through a fuzz pipeline;
// the pipeline returns what is wrong, or the empty text.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

namespace oxle::testing {

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void replay_directory(const std::filesystem::path& directory,
                             const std::function<std::string(std::string_view)>& pipeline) {
    ASSERT_TRUE(std::filesystem::is_directory(directory)) << directory;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(pipeline(read_bytes(entry.path())), "");
    }
}

// The fuzz/ folder of the source tree, beside tests/.
inline std::filesystem::path fuzz_dir() {
    return std::filesystem::path(OXLE_TEST_DATA_DIR).parent_path().parent_path() / "fuzz";
}

}  // namespace oxle::testing
