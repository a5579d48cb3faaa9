// Replays every input the framing fuzzer found (tests/data/lsp_fuzz) and its seeds through the
// message reader and the JSON reader.

#include <gtest/gtest.h>

#include "../../fuzz/framing_pipeline.h"
#include "support/fuzz_replay.h"

namespace {

using oxle::testing::fuzz_dir;
using oxle::testing::replay_directory;

TEST(FramingFuzzRegression, FoundInputsStillFrame) {
    replay_directory(std::filesystem::path(OXLE_TEST_DATA_DIR) / "lsp_fuzz", oxle::fuzz::run_framing_pipeline);
}

TEST(FramingFuzzRegression, SeedsFrame) { replay_directory(fuzz_dir() / "framing_seeds", oxle::fuzz::run_framing_pipeline); }

}  // namespace
