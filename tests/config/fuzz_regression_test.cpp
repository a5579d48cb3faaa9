// Replays every input the configuration fuzzer found (tests/data/config_fuzz) and its seeds
// through the configuration reader.

#include <gtest/gtest.h>

#include "../../fuzz/config_pipeline.h"
#include "support/fuzz_replay.h"

namespace {

using oxle::testing::fuzz_dir;
using oxle::testing::replay_directory;

TEST(ConfigFuzzRegression, FoundInputsStillRead) {
    replay_directory(std::filesystem::path(OXLE_TEST_DATA_DIR) / "config_fuzz", oxle::fuzz::run_config_pipeline);
}

TEST(ConfigFuzzRegression, SeedsRead) { replay_directory(fuzz_dir() / "config_seeds", oxle::fuzz::run_config_pipeline); }

}  // namespace
