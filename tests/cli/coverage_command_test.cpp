// `coverage` through the built binary: the three shapes of an entry, the document's exact text
// and the exit status.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/run_process.h"
#include "support/scratch_dir.h"

namespace {

using oxle::testing::ProcessResult;
using oxle::testing::run_oxle_in;
using oxle::testing::ScratchDir;
using Files = std::map<std::string, std::string>;

// One run of the binary: the files to create, the arguments, and the exact exit status, stdout and
// stderr expected, with stderr defaulting to empty.
struct CoverageCase {
    std::string name;
    Files files;
    std::vector<std::string> args;
    int status;
    std::string out;  // "{dir}" stands for the scratch directory
    std::string err = "";
};

void expect_coverage(const std::vector<CoverageCase>& cases) {
    for (const CoverageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh scratch directory with an empty .git/HEAD written before the
        // case's own files.
        ScratchDir dir;
        dir.write(".git/HEAD", "");
        for (const auto& [path, text] : c.files) dir.write(path, text);
        const ProcessResult run = run_oxle_in(dir.path(), c.args);
        std::string out = c.out;
        // Replaces every five-character {dir} in the expected output with the scratch path, since
        // edge sources are reported as absolute paths while roots stay as given.
        for (std::size_t at; (at = out.find("{dir}")) != std::string::npos;) out.replace(at, 5, dir.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, out);
        EXPECT_EQ(run.err, c.err);
    }
}

// Wraps the entries, each already indented four spaces and with no trailing newline, in the
// top-level document; callers join several entries with ",\n", and keys appear in alphabetical
// order.
std::string document(const std::string& roots) {
    return "{\n  \"analysis\": \"MK216\",\n  \"roots\": [\n" + roots + "\n  ],\n  \"schema_version\": 1\n}\n";
}

// The entry for a readable Makefile that yields no edges, with the rule off as configured by
// default.
const std::string kEmptyCoverage = R"json(    {
      "coverage": {
        "edges": [],
        "local_exclusions": [],
        "outcomes": {},
        "root_blockers": {}
      },
      "root": "Makefile",
      "rule_enabled": false
    })json";

// A root that cannot be read gets an entry holding only the error text and the root.
const std::string kMissingMakefile = R"json(    {
      "error": "No such file or directory (os error 2)",
      "root": "Makefile"
    })json";

TEST(CoverageCommand, AnalysedRoots) {
    const std::string analysed = R"json(    {
      "coverage": {
        "edges": [
          {
            "line": 2,
            "order_only": false,
            "outcome": "missing",
            "prerequisite": "in.c",
            "source": "{dir}/Makefile",
            "target": "out"
          },
          {
            "line": 2,
            "order_only": true,
            "outcome": "declared_target",
            "prerequisite": "gen",
            "source": "{dir}/Makefile",
            "target": "out"
          }
        ],
        "local_exclusions": [
          {
            "line": 1,
            "reason": "unresolved_prerequisites",
            "source": "{dir}/Makefile"
          }
        ],
        "outcomes": {
          "declared_target": 1,
          "missing": 1
        },
        "root_blockers": {}
      },
      "root": "Makefile",
      "rule_enabled": true
    })json";
    const std::string blocked = R"json(    {
      "coverage": {
        "edges": [
          {
            "line": 1,
            "order_only": false,
            "outcome": "root_excluded",
            "prerequisite": "in.c",
            "source": "{dir}/rules.mk",
            "target": "out"
          }
        ],
        "local_exclusions": [],
        "outcomes": {
          "root_excluded": 1
        },
        "root_blockers": {
          "fragment_root": 1,
          "shell_function": 1
        }
      },
      "root": "rules.mk",
      "rule_enabled": false
    })json";
    // The first rule depends on an undefined variable, so it is listed as a local exclusion with
    // unresolved_prerequisites; the second gives one normal edge to in.c, which neither exists nor
    // has a rule, and one order-only edge to gen, which is a declared target.
    const std::string project = "lib.a: $(UNDEF)\nout: in.c | gen\ngen:\n\ttouch $@\n";
    // extend-enable in the configuration sets rule_enabled; ./Makefile is reported as Makefile; a
    // leading byte-order mark is accepted; and rules.mk, whose recipe calls $(shell), reports
    // fragment_root and shell_function blockers and marks its edge root_excluded.
    expect_coverage({
        {"rule enabled by the configuration",
         {{"Makefile", project}, {".oxle.toml", "[global]\nextend-enable = [\"MK216\"]\n"}},
         {"coverage"},
         0,
         document(analysed)},
        {"no rules", {{"Makefile", "# nothing\n"}}, {"coverage", "./Makefile"}, 0, document(kEmptyCoverage)},
        {"byte-order mark", {{"Makefile", "\xEF\xBB\xBF" "X = 1\n"}}, {"coverage"}, 0, document(kEmptyCoverage)},
        {"blocked root", {{"rules.mk", "out: in.c\n\t$(shell true)\n"}}, {"coverage", "rules.mk"}, 0, document(blocked)},
    });
}

TEST(CoverageCommand, IgnoredAndFailedRoots) {
    const std::string ignored = R"json(    {
      "ignored": true,
      "root": "skip.mk"
    })json";
    const std::string directory = R"json(    {
      "error": "Is a directory (os error 21)",
      "root": "sub"
    })json";
    const std::string invalid = R"json(    {
      "error": "Makefile is not valid UTF-8",
      "root": "bad.mk"
    })json";
    // skip.mk holds an invalid UTF-8 byte, yet the excluded case succeeds with an ignored entry
    // rather than a UTF-8 error.
    const Files excluding = {{".oxle.toml", "[global]\nexclude = [\"skip.mk\"]\n"}, {"skip.mk", "\xFF"}};
    // Any entry with an error makes the status 1, but the other roots are still reported, in
    // argument order, and a repeated root is listed twice.
    expect_coverage({
        {"missing default root", {}, {"coverage"}, 1, document(kMissingMakefile)},
        {"directory", {{"sub/x", ""}}, {"coverage", "sub"}, 1, document(directory)},
        {"invalid UTF-8", {{"bad.mk", "out: \xFF\n"}}, {"coverage", "bad.mk"}, 1, document(invalid)},
        {"excluded by the configuration", excluding, {"coverage", "skip.mk"}, 0, document(ignored)},
        {"a failed entry among good ones",
         {{"Makefile", "# nothing\n"}},
         {"coverage", "Makefile", "missing.mk", "Makefile"},
         1,
         document(kEmptyCoverage + ",\n" +
                  R"json(    {
      "error": "No such file or directory (os error 2)",
      "root": "missing.mk"
    },
)json" + kEmptyCoverage)},
        {"excluded and missing", excluding, {"coverage", "skip.mk", "Makefile"}, 1,
         document(ignored + ",\n" + kMissingMakefile)},
    });
}

TEST(CoverageCommand, ConfigurationProblemsEndTheCommand) {
    // A usage conflict exits with status 2, prints nothing to stdout and reports on stderr;
    // --no-config drops the extend-enable setting, so the rule stays off.
    expect_coverage({
        {"conflicting options", {}, {"--config", "x.toml", "coverage", "--no-config"}, 2, "",
         "oxle failed: --config cannot be combined with --no-config\n"},
        {"--no-config turns the rule off",
         {{"Makefile", "# nothing\n"}, {".oxle.toml", "[global]\nextend-enable = [\"MK216\"]\n"}},
         {"coverage", "--no-config"},
         0,
         document(kEmptyCoverage)},
    });
    ScratchDir dir;
    dir.write(".git/HEAD", "");
    dir.write("Makefile", "# nothing\n");
    dir.write("bad/.oxle.toml", "[global\n");
    dir.write("bad/Makefile", "# nothing\n");
    // The configuration beside bad/Makefile does not parse, so the whole command fails with status
    // 2 and no document even though Makefile alone would succeed; only the message prefix is fixed
    // because the parser detail follows it.
    const ProcessResult run = run_oxle_in(dir.path(), {"coverage", "Makefile", "bad/Makefile"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("oxle failed: Failed to parse config file: ", 0), 0u) << run.err;
}

}  // namespace
