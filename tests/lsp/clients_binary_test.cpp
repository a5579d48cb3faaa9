// Real clients against the built `oxle server`: Neovim's own LSP client, and the protocol's
// reference client library driven from Node. Each runs a script of tests/lsp/clients that checks
// every answer and ends with status 0 when all held. tools/deps installs both clients; a machine
// without the editor or Node skips its test.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "cli/run_process.h"
#include "support/scratch_dir.h"

namespace {

using oxle::testing::ProcessOptions;
using oxle::testing::ProcessResult;
using oxle::testing::run_process;

// A hang guard, not a speed limit: the scripts wait at most 10 to 20 seconds for any answer.
constexpr std::chrono::seconds kGuard{120};

// The repository's root, two levels above the test data.
const std::filesystem::path& source_root() {
    static const std::filesystem::path root = std::filesystem::path(OXLE_TEST_DATA_DIR).parent_path().parent_path();
    return root;
}

bool runs(const std::string& program) { return run_process({program, "--version"}).status == 0; }

std::string report(const ProcessResult& result) {
    return "status " + std::to_string(result.status) + (result.timed_out ? " (killed by the guard)" : "") +
           "\nstdout:\n" + result.out + "\nstderr:\n" + result.err;
}

TEST(ClientsBinary, Neovim) {
    if (!runs("nvim")) GTEST_SKIP() << "nvim is not installed (tools/deps installs it)";
    oxle::testing::ScratchDir dir;
    dir.mkdir(".git");  // no configuration above the scratch directory applies
    const std::string script = (source_root() / "tests/lsp/clients/nvim_client.lua").string();
    ProcessOptions options;
    options.give_up_after = kGuard;
    const ProcessResult result =
        run_process({"env", "-C", dir.path(), "OXLE_BINARY=" OXLE_BINARY, "OXLE_CLIENT_DIR=" + dir.path(), "nvim",
                     "--headless", "-u", "NONE", "-i", "NONE", "-n", "-c", "luafile " + script},
                    options);
    EXPECT_EQ(result.status, 0) << report(result);
}

TEST(ClientsBinary, ReferenceClientLibrary) {
    if (!runs("node")) GTEST_SKIP() << "node is not installed (tools/deps installs it)";
    const std::filesystem::path modules = source_root() / "build/deps/lsp-client/node_modules";
    ASSERT_TRUE(std::filesystem::exists(modules / "vscode-languageserver-protocol"))
        << "the client library is missing at " << modules.string() << ": run tools/deps (it installs it with npm)";
    oxle::testing::ScratchDir dir;
    dir.mkdir(".git");
    const std::string script = (source_root() / "tests/lsp/clients/node_client.js").string();
    ProcessOptions options;
    options.give_up_after = kGuard;
    const ProcessResult result =
        run_process({"env", "NODE_PATH=" + modules.string(), "node", script, OXLE_BINARY, dir.path()}, options);
    EXPECT_EQ(result.status, 0) << report(result);
}

}  // namespace
