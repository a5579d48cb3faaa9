#pragma once
// Checks SARIF logs against the official SARIF 2.1.0 JSON schema with Debian's
// python3-jsonschema. tools/deps fetches the schema into the build folder; without it (or
// without the validator) every check fails and says what to run.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_process.h"
#include "support/scratch_dir.h"

namespace oxle::testing {

// Debian's interpreter, where python3-jsonschema lives, whatever python3 comes first on PATH.
inline constexpr const char* kDebianPython = "/usr/bin/python3";

inline constexpr const char* kSchemaCheckProgram = R"(
import json, sys
try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is missing: run tools/deps as root")
    sys.exit(0)
with open(sys.argv[1], encoding="utf-8") as f:
    validator = jsonschema.Draft4Validator(json.load(f))
for path in sys.argv[2:]:
    with open(path, encoding="utf-8") as f:
        log = json.load(f)
    for error in sorted(validator.iter_errors(log), key=str):
        where = "/".join(str(step) for step in error.absolute_path)
        print(f"{path}: /{where}: {error.message}")
)";

// What the schema finds wrong with the logs, one line per violation; empty when all are valid.
inline std::string sarif_schema_violations(const std::vector<std::string>& logs) {
    const std::string schema = OXLE_SARIF_SCHEMA;
    if (!std::filesystem::exists(schema)) {
        return "the SARIF 2.1.0 schema is missing at " + schema + ": run tools/deps (it fetches it with npm)";
    }
    if (logs.empty()) return "";
    ScratchDir dir;
    std::vector<std::string> argv{kDebianPython, "-c", kSchemaCheckProgram, schema};
    for (std::size_t i = 0; i < logs.size(); ++i) argv.push_back(dir.write("log" + std::to_string(i) + ".sarif", logs[i]));
    ProcessResult check = run_process(argv);
    if (check.status != 0) {
        return "the schema check could not run (status " + std::to_string(check.status) + "): " + check.err +
               " (run tools/deps as root to install python3-jsonschema)";
    }
    return check.out;
}

// A test whose SARIF logs are all checked against the schema when it ends.
class SarifSchemaTest : public ::testing::Test {
protected:
    // Keeps the log for the check and hands it back.
    const std::string& checked(std::string log) { return logs_.emplace_back(std::move(log)); }

    void TearDown() override {
        EXPECT_EQ(sarif_schema_violations(std::vector<std::string>(logs_.begin(), logs_.end())), "");
    }

private:
    std::deque<std::string> logs_;
};

}  // namespace oxle::testing
