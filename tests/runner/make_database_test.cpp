// `fmt` and safe fixes keep what GNU make reads: its database, exit status and error lines are the
// same before and after the built binary rewrites a Makefile, for hand-written odd inputs and for
// generated ones. A longer generated run: OXLE_ORACLE_SEED=<first seed> OXLE_ORACLE_COUNT=<files>.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cli/run_process.h"
#include "support/make_database.h"
#include "support/makefile_generator.h"
#include "support/scratch_dir.h"

namespace {

using oxle::testing::MakefileGenerator;
using oxle::testing::MakeReading;
using oxle::testing::ProcessResult;
using oxle::testing::ScratchDir;

struct Rewrite {
    const char* name;
    std::vector<std::string> args;
};

const Rewrite kFormat{"fmt", {"fmt", "--no-config"}};
const Rewrite kSafeFixes{"check --fix", {"check", "--fix", "--no-config", "--extend-enable", "MK105,MK106"}};

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What one rewrite did to a Makefile and what make read afterwards.
struct RewriteOutcome {
    std::string text;
    ProcessResult oxle;
    MakeReading reading;
};

// One Makefile in a scratch directory of its own. Every rewrite starts from the original text and
// its original modification time, and the time is put back after oxle wrote the file: a newer
// Makefile would change make's decisions about remaking it, which is not what is being judged.
class MeaningProbe {
public:
    explicit MeaningProbe(std::string original) : original_(std::move(original)) {
        path_ = dir_.write("Makefile", original_);
        struct stat info {};
        ::stat(path_.c_str(), &info);
        times_[0] = info.st_atim;
        times_[1] = info.st_mtim;
        before_ = oxle::testing::read_make_database(dir_.path(), "Makefile");
    }

    const MakeReading& before() const { return before_; }
    const std::string& original() const { return original_; }

    RewriteOutcome rewrite(const Rewrite& rewrite) {
        dir_.write("Makefile", original_);
        restore_time();
        std::vector<std::string> argv{"env", "-C", dir_.path(), OXLE_BINARY, "--color", "never"};
        argv.insert(argv.end(), rewrite.args.begin(), rewrite.args.end());
        argv.push_back("Makefile");
        RewriteOutcome outcome;
        outcome.oxle = oxle::testing::run_process(argv);
        outcome.text = read_text(path_);
        restore_time();
        outcome.reading = oxle::testing::read_make_database(dir_.path(), "Makefile");
        return outcome;
    }

private:
    void restore_time() const { ::utimensat(AT_FDCWD, path_.c_str(), times_, 0); }

    ScratchDir dir_;
    std::string original_;
    std::string path_;
    struct timespec times_[2] {};
    MakeReading before_;
};

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The text as a C++ literal, ready to become a case of the table below.
std::string as_literal(const std::string& text) {
    std::string out = "\"";
    bool after_hex_escape = false;
    for (unsigned char c : text) {
        if (after_hex_escape && is_hex_digit(static_cast<char>(c))) out += "\"\"";
        after_hex_escape = false;
        switch (c) {
            case '\n': out += "\\n\"\n\""; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c >= 0x20 && c < 0x7f) {
                    out += static_cast<char>(c);
                } else {
                    out += fmt::format("\\x{:02x}", c);
                    after_hex_escape = true;
                }
                break;
        }
    }
    return out + "\"";
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The lines only one side has, by a longest common subsequence of lines: enough to see what make
// read differently without printing two whole databases.
std::string changed_lines(const std::string& before, const std::string& after) {
    std::vector<std::string> a = split_lines(before);
    std::vector<std::string> b = split_lines(after);
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    a.erase(a.begin(), a.begin() + head);
    b.erase(b.begin(), b.begin() + head);
    while (!a.empty() && !b.empty() && a.back() == b.back()) a.pop_back(), b.pop_back();
    // common[i][j]: length of the longest common subsequence of a[i..] and b[j..].
    std::vector<std::vector<std::uint32_t>> common(a.size() + 1, std::vector<std::uint32_t>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    std::string out;
    std::size_t shown = 0;
    constexpr std::size_t kMostShown = 60;
    auto show = [&](char sign, const std::string& text) {
        if (shown++ < kMostShown) out += fmt::format("  {} {}\n", sign, text);
    };
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            ++i, ++j;
        } else if (j == b.size() || (i < a.size() && common[i + 1][j] >= common[i][j + 1])) {
            show('-', a[i++]);
        } else {
            show('+', b[j++]);
        }
    }
    if (shown > kMostShown) out += fmt::format("  ({} more lines)\n", shown - kMostShown);
    return out;
}

std::string describe_mismatch(const MeaningProbe& probe, const Rewrite& rewrite, const RewriteOutcome& outcome) {
    const MakeReading& before = probe.before();
    const MakeReading& after = outcome.reading;
    std::string out = fmt::format("`oxle {}` changed what make reads.\nMakefile:\n{}\nafter oxle:\n{}\n", rewrite.name,
                                  as_literal(probe.original()), as_literal(outcome.text));
    out += fmt::format("oxle status {}:\n{}{}", outcome.oxle.status, outcome.oxle.out, outcome.oxle.err);
    if (before.status != after.status) out += fmt::format("make status {} -> {}\n", before.status, after.status);
    if (before.errors != after.errors) out += "make errors:\n" + changed_lines(before.errors, after.errors);
    if (before.database != after.database) out += "make database:\n" + changed_lines(before.database, after.database);
    return out;
}

// Reading the original must not already fail on a line make cannot parse (a command indented with
// spaces gives one of these two errors): MK001 is meant to mend such a line, and a text make
// rejects has no meaning to keep.
bool make_can_parse(const MakeReading& reading) {
    return reading.errors.find("*** missing separator.") == std::string::npos &&
           reading.errors.find("*** missing rule before recipe.") == std::string::npos;
}

std::string skip_message() {
    return "GNU make is not on PATH; the database comparison needs it (tools/deps installs it)";
}

struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> formatted;  // the text after `fmt`, where the case pins it
    std::optional<std::string> fixed;      // the text after `check --fix`, where the case pins it
};

// A .PHONY line of more than 120 columns whose first name is `first`.
std::string long_phony(const std::string& first, const std::string& comment = "", const std::string& ending = "\n") {
    std::string text = ".PHONY: " + first;
    for (int i = 0; i < 20; ++i) text += fmt::format(" target-{:02}", i);
    return text + comment + ending;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // References at the start of a space-indented line after a rule are read with the Makefile,
        // not run as commands.
        {"info after rule", "a:\n $(info x)\n", "a:\n $(info x)\n", "a:\n $(info x)\n"},
        {"braced info after rule", "a:\n\techo a\n    ${info x}\n", "a:\n\techo a\n    ${info x}\n", std::nullopt},
        {"error guard in conditional after rule",
         "a:\n\techo a\nifndef MODE\n    $(error MODE must be set)\nendif\n",
         "a:\n\techo a\nifndef MODE\n    $(error MODE must be set)\nendif\n", std::nullopt},
        {"single-letter reference", "X =\na:\n  $X\n", "X =\na:\n  $X\n", std::nullopt},
        {"eval after rule", "a:\n  $(eval B := 1)\n$(info $(B))\n", std::nullopt, std::nullopt},
        {"foreach after rule", "a:\n   $(foreach v,p q,$(eval $v := 1))\n$(info $(p)$(q))\n", std::nullopt, std::nullopt},
        {"warning after rule", "a:\n  $(warning careful)\n", std::nullopt, std::nullopt},
        // Directive and assignment lines indented with spaces after a rule.
        {"indented assignment after rule", "a:\n    X = 1\n$(info $(X))\n", std::nullopt, std::nullopt},
        {"indented export after rule", "a:\n  export X=1\n", std::nullopt, std::nullopt},
        {"indented conditional after rule", "a:\n  ifdef MODE\n\techo mode\n  endif\n", std::nullopt, std::nullopt},
        {"indented include after rule", "a:\n  -include missing.mk\n", std::nullopt, std::nullopt},
        {"indented rule after rule", "a:\n  b: c\n", std::nullopt, std::nullopt},
        {"indented comment among recipe lines", "a:\n\techo 1\n  # note\n\techo 2\n", std::nullopt, std::nullopt},
        {"recipe continuation indented with spaces", "a:\n\techo 1 \\\n    2\n", "a:\n\techo 1 \\\n    2\n",
         std::nullopt},
        // Space-indented lines whose expansion Make takes as nothing or as a rule.
        {"blank expansion after rule", "E =\nprog:\n    $(E) $(E)\n", "E =\nprog:\n    $(E) $(E)\n", std::nullopt},
        {"automatic variables after rule", "prog:\n    $@ $^ $<\n", "prog:\n    $@ $^ $<\n", std::nullopt},
        {"colon from a variable after rule", "X = a:b\nprog:\n    $(X)\n", "X = a:b\nprog:\n    $(X)\n",
         std::nullopt},
        {"colon from a function after rule", "prog:\n    $(subst -,:,a-b)\n", "prog:\n    $(subst -,:,a-b)\n",
         std::nullopt},
        {"colon from a value set later", "X = a:b\nprog:\n    $(X) y\nX = z\n", "X = a:b\nprog:\n    $(X) y\nX = z\n",
         std::nullopt},
        {"colon from an eval before the line", "X = x\n$(eval X = a:b)\nprog:\n    $(X)\n",
         "X = x\n$(eval X = a:b)\nprog:\n    $(X)\n", std::nullopt},
        // Long .PHONY lines: only plain names may be rewrapped.
        {"long phony of plain names", long_phony("plain"), std::nullopt, std::nullopt},
        {"long phony with escaped hash", long_phony("a\\#x"), long_phony("a\\#x"), long_phony("a\\#x")},
        {"long phony with escaped space", long_phony("my\\ target"), long_phony("my\\ target"), std::nullopt},
        {"long phony with escaped colon", long_phony("a\\:b"), long_phony("a\\:b"), std::nullopt},
        {"long phony with no-break space", long_phony("nb\u00a0sp"), long_phony("nb\u00a0sp"), std::nullopt},
        {"long phony with em space alone", long_phony("\u2003"), long_phony("\u2003"), std::nullopt},
        {"long phony with lone backslash", long_phony("\\ x"), long_phony("\\ x"), std::nullopt},
        {"long phony with comment", long_phony("plain", "  # commands"), std::nullopt, std::nullopt},
        // A target-specific assignment on .PHONY: its value keeps its inner blanks.
        {"long phony with target-specific assignment", long_phony("X=a  b"), long_phony("X=a  b"), long_phony("X=a  b")},
        {"long phony with CRLF", long_phony("plain", "", "\r\n") + "all:\r\n\techo\r\n", std::nullopt, std::nullopt},
        // Modifier lines: Make reads some of them as assignments and some as lists of names.
        {"unexport with equals", "W = 1\nunexport W=4\n", std::nullopt, "W = 1\nunexport W=4\n"},
        {"unexport list", "unexport A B\n", std::nullopt, std::nullopt},
        {"unexport after modifier", "unexport override X=1\n", std::nullopt, "unexport override X=1\n"},
        // Make reads an export or unexport line with a colon as a list of names, not as a rule.
        {"export name with colon", "all:\nexport a:b\n", std::nullopt, "all:\nexport a:b\n"},
        {"export colon name", "all:\nexport :b\n", std::nullopt, "all:\nexport :b\n"},
        {"unexport names around colon", "all:\nunexport a : b\n", std::nullopt, "all:\nunexport a : b\n"},
        {"export assignment", "export W=4\n", std::nullopt, "export W = 4\n"},
        {"export names", "W = 1\nexport W\n", std::nullopt, std::nullopt},
        {"override assignment", "override W+=4\n", std::nullopt, "override W += 4\n"},
        {"private assignment", "private W:=4\n", std::nullopt, "private W := 4\n"},
        {"export override", "export override W=4\n", std::nullopt, std::nullopt},
        {"export with tab", "export\tW=4\n", std::nullopt, std::nullopt},
        {"bare export", "export\nW=4\n", std::nullopt, std::nullopt},
        {"triple colon assignment", "X:::=1\n", std::nullopt, std::nullopt},
        {"shell assignment", "X!=echo hi\n", std::nullopt, std::nullopt},
        // Assignments and rule headers the layout rules rewrite.
        {"plain assignment", "CC=gcc\nCFLAGS  :=   -O2  \n", std::nullopt, "CC = gcc\nCFLAGS := -O2  \n"},
        {"assignment with escaped hash", "X=a\\#b\n", std::nullopt, std::nullopt},
        {"target-specific assignment", "a: X=1\na:\n\techo $(X)\n", std::nullopt, std::nullopt},
        {"header without spaces", "all:build test\nbuild test:\n\techo $@\n", std::nullopt,
         "all: build test\nbuild test:\n\techo $@\n"},
        {"header with inline recipe", "all:build ; echo done\nbuild:\n", std::nullopt, std::nullopt},
        {"header with comment", "all: build   # note\nbuild:\n", std::nullopt, std::nullopt},
        {"header with tab before colon", "all\t: build\nbuild:\n", std::nullopt, std::nullopt},
        {"header with no-break space", "a\u00a0b: c\nc:\n", std::nullopt, std::nullopt},
        // Escapes in names and values.
        {"escaped space target", "my\\ target: dep\ndep:\n", std::nullopt, std::nullopt},
        {"escaped colon target", "a\\:b:\n\techo\n", std::nullopt, std::nullopt},
        {"escaped hash in recipe", "a:\n\techo \\# not a comment\n", std::nullopt, std::nullopt},
        // Recipe prefixes.
        {"space-indented recipe under recipe prefix", ".RECIPEPREFIX = >\na:\n>echo a\n  $(info x)\n", std::nullopt,
         std::nullopt},
        {"reset recipe prefix", ".RECIPEPREFIX = >\na:\n>echo a\n.RECIPEPREFIX =\nb:\n\techo b\n", std::nullopt,
         std::nullopt},
        {"tab after space in recipe", "a:\n\t  echo a\n", std::nullopt, std::nullopt},
        // A prefix set in a conditional may or may not be in force: the tab line stays a recipe line
        // for make when the branch is not taken.
        {"recipe that looks like an assignment under an uncertain prefix",
         "ifdef MODE\n.RECIPEPREFIX = >\nendif\na:\n\tX=1\n", std::nullopt,
         "ifdef MODE\n.RECIPEPREFIX = >\nendif\na:\n\tX=1\n"},
        // Blocks.
        {"define block", "define BODY\n    $(info x)\n\techo\nendef\nexport define E\nx\nendef\n", std::nullopt,
         std::nullopt},
        // Lines make does not take for the end of a define stay body text, left as written.
        {"endef carried by a continued body line",
         "define V\na \\\nendef\nall:\n    echo x\nendef\n$(info [$(V)])\nnone: ; @:\n",
         "define V\na \\\nendef\nall:\n    echo x\nendef\n$(info [$(V)])\nnone: ; @:\n",
         "define V\na \\\nendef\nall:\n    echo x\nendef\n$(info [$(V)])\nnone: ; @:\n"},
        {"endef after a no-break space", "define V\n\u00a0endef\nX=1\nendef\n", std::nullopt,
         "define V\n\u00a0endef\nX=1\nendef\n"},
        {"endef after an em space", "define V\n\u2003endef\nX=1\nendef\n", std::nullopt,
         "define V\n\u2003endef\nX=1\nendef\n"},
        {"endef after an ideographic space", "define V\n\u3000endef\nX=1\nendef\n", std::nullopt,
         "define V\n\u3000endef\nX=1\nendef\n"},
        {"endef after a next-line character", "define V\n\u0085endef\nX=1\nendef\n", std::nullopt,
         "define V\n\u0085endef\nX=1\nendef\n"},
        {"endef before a no-break space", "define V\nendef\u00a0\nX=1\nendef\n", std::nullopt,
         "define V\nendef\u00a0\nX=1\nendef\n"},
        {"endef before a vertical tab", "define V\nendef\v\nX=1\nall:\n    echo x\nendef\n",
         "define V\nendef\v\nX=1\nall:\n    echo x\nendef\n", "define V\nendef\v\nX=1\nall:\n    echo x\nendef\n"},
        {"define behind a tab outside a recipe", "X = 1\n\tdefine t\nifeq (a,b)\nendef\n", std::nullopt,
         std::nullopt},
        {"recipe prefix on a continued line", "X = a \\\n.RECIPEPREFIX = >\nall:\n\techo hi\n",
         "X = a \\\n.RECIPEPREFIX = >\nall:\n\techo hi\n", "X = a \\\n.RECIPEPREFIX = >\nall:\n\techo hi\n"},
        {"conditional with else if", "ifeq ($(MODE),a)\nX=1\nelse ifdef MODE\nX=2\nelse\nX=3\nendif\n", std::nullopt,
         std::nullopt},
        {"CRLF file", "CC=gcc\r\nall:build\r\n\techo\r\nbuild:\r\n    $(info x)\r\n", std::nullopt, std::nullopt},
        {"no final newline", "a:\n  $(info x)", std::nullopt, std::nullopt},
        {"optional include of a missing file", "-include missing.mk\na:\n\techo\n", std::nullopt, std::nullopt},
    };
    return table;
}

TEST(MakeDatabase, TableOfOddMakefilesKeepsItsMeaning) {
    if (!oxle::testing::program_on_path("make")) {
        GTEST_SKIP() << skip_message();
    }
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        MeaningProbe probe(c.text);
        ASSERT_TRUE(make_can_parse(probe.before())) << "make cannot read the case:\n" << probe.before().errors;
        for (const auto& [rewrite, expected] : {std::pair{&kFormat, &c.formatted}, std::pair{&kSafeFixes, &c.fixed}}) {
            RewriteOutcome outcome = probe.rewrite(*rewrite);
            EXPECT_NE(outcome.oxle.status, 2) << rewrite->name << "\n" << outcome.oxle.out << outcome.oxle.err;
            EXPECT_TRUE(outcome.reading == probe.before()) << describe_mismatch(probe, *rewrite, outcome);
            if (expected->has_value()) {
                EXPECT_EQ(outcome.text, **expected) << rewrite->name;
            }
        }
    }
}

// Space-indented lines that Make refuses ("missing separator") once it expands them: both
// rewrites turn them into the recipe lines they were meant to be, which Make then reads.
TEST(MakeDatabase, LinesMakeRefusesBecomeRecipeLines) {
    if (!oxle::testing::program_on_path("make")) {
        GTEST_SKIP() << skip_message();
    }
    struct Refused {
        const char* name;
        std::string text;
        std::string repaired;
    };
    const std::vector<Refused> refused = {
        {"compiler command", "prog: prog.o\n    $(CC) -o $@ $^\nprog.o:\n", "prog: prog.o\n\t$(CC) -o $@ $^\nprog.o:\n"},
        {"assignment text from a variable", "X := a = b\nprog:\n    $(X)\n", "X := a = b\nprog:\n\t$(X)\n"},
        {"directive name from a variable", "X = export\nprog:\n    $(X) Y\n", "X = export\nprog:\n\t$(X) Y\n"},
        {"value in force before a later one", "X = z\nprog:\n    $(X) y\nX = a:b\n",
         "X = z\nprog:\n\t$(X) y\nX = a:b\n"},
        {"value from a conditional, colon in the comment",
         "X = 1\nifeq ($(X),1)\nY = y\nendif\nprog:\n    $(Y) z # a:b\n",
         "X = 1\nifeq ($(X),1)\nY = y\nendif\nprog:\n\t$(Y) z # a:b\n"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        MeaningProbe probe(c.text);
        EXPECT_NE(probe.before().errors.find("*** missing separator."), std::string::npos) << probe.before().errors;
        for (const Rewrite* rewrite : {&kFormat, &kSafeFixes}) {
            RewriteOutcome outcome = probe.rewrite(*rewrite);
            EXPECT_EQ(outcome.text, c.repaired) << rewrite->name << "\n" << outcome.oxle.out << outcome.oxle.err;
            EXPECT_TRUE(make_can_parse(outcome.reading)) << rewrite->name << "\n" << outcome.reading.errors;
        }
    }
}

std::uint32_t environment_number(const char* name, std::uint32_t fallback) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0' ? fallback : static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
}

// Each file has a seed of its own, so one mismatch of a long run can be made again alone with
// OXLE_ORACLE_SEED=<its seed> OXLE_ORACLE_COUNT=1.
TEST(MakeDatabase, GeneratedMakefilesKeepTheirMeaning) {
    if (!oxle::testing::program_on_path("make")) {
        GTEST_SKIP() << skip_message();
    }
    const std::uint32_t first_seed = environment_number("OXLE_ORACLE_SEED", 11);
    const std::uint32_t count = environment_number("OXLE_ORACLE_COUNT", 30);
    std::uint32_t compared = 0, unreadable = 0, changed = 0, mismatches = 0;
    for (std::uint32_t seed = first_seed; compared < count && seed - first_seed < 4 * count; ++seed) {
        MeaningProbe probe(MakefileGenerator(seed).makefile());
        if (!make_can_parse(probe.before())) {
            ++unreadable;
            continue;
        }
        ++compared;
        for (const Rewrite* rewrite : {&kFormat, &kSafeFixes}) {
            RewriteOutcome outcome = probe.rewrite(*rewrite);
            if (outcome.text != probe.original()) ++changed;
            bool same = outcome.reading == probe.before() && outcome.oxle.status != 2;
            if (!same) ++mismatches;
            EXPECT_TRUE(same) << "seed " << seed << ": " << describe_mismatch(probe, *rewrite, outcome);
        }
    }
    std::cout << fmt::format("{} generated Makefiles compared ({} rewrites changed the text, {} mismatches); {} "
                             "skipped because make could not parse them\n",
                             compared, changed, mismatches, unreadable);
    EXPECT_GE(compared, count / 2) << "the generator writes too many Makefiles make cannot parse";
}

}  // namespace
