// Replays every input the fuzzer found (tests/data/fuzz) and the fuzz seeds through parsing,
// both indexes and the bindings.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../../fuzz/syntax_pipeline.h"

namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void replay_directory(const fs::path& directory) {
    ASSERT_TRUE(fs::is_directory(directory)) << directory;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(oxle::fuzz::run_syntax_pipeline(read_bytes(entry.path())), "");
    }
}

TEST(FuzzRegression, FoundInputsStillParse) { replay_directory(fs::path(OXLE_TEST_DATA_DIR) / "fuzz"); }

TEST(FuzzRegression, SeedsParse) {
    replay_directory(fs::path(OXLE_TEST_DATA_DIR).parent_path().parent_path() / "fuzz" / "seeds");
}

}  // namespace
