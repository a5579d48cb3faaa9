// Replays every input the fuzzer found (tests/data/fuzz) and the fuzz seeds through parsing,
// both indexes and the bindings.

#include <gtest/gtest.h>

#include "../../fuzz/syntax_pipeline.h"
#include "support/fuzz_replay.h"

namespace {

using oxle::testing::fuzz_dir;
using oxle::testing::replay_directory;

TEST(FuzzRegression, FoundInputsStillParse) {
    replay_directory(std::filesystem::path(OXLE_TEST_DATA_DIR) / "fuzz", oxle::fuzz::run_syntax_pipeline);
}

TEST(FuzzRegression, SeedsParse) { replay_directory(fuzz_dir() / "seeds", oxle::fuzz::run_syntax_pipeline); }

}  // namespace
