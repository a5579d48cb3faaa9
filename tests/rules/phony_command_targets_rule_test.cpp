#include "rules/phony_command_targets_rule.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "cli/run_process.h"
#include "lint/fix_apply.h"
#include "project/project.h"
#include "rules/rule_set.h"
#include "rules/rule_support.h"
#include "rules/syntax_rules_support.h"
#include "support/scratch_dir.h"

namespace oxle::rules {
namespace {

using testing::check_text;

lint::PhonyCommandTargetsState with_command_targets(std::initializer_list<std::string> extra) {
    lint::PhonyCommandTargetsState state;
    state.command_targets.insert(extra);
    return state;
}

// The finding without its fix, and the fix on its own: the fix is checked through the text it
// makes.
struct Reported {
    std::string message;
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    std::string fix_description;  // empty: no fix
    std::string fixed;            // the text after the fix

    bool operator==(const Reported&) const = default;
};

void PrintTo(const Reported& r, std::ostream* out) {
    *out << r.line << ":" << r.column << " \"" << r.message << "\" fix \"" << r.fix_description << "\"\n"
         << r.fixed;
}

std::vector<Reported> reported(const std::vector<lint::Diagnostic>& findings, std::string_view text) {
    std::vector<Reported> result;
    for (const lint::Diagnostic& d : findings) {
        EXPECT_EQ(d.code, "MK201");
        EXPECT_EQ(d.severity, lint::Severity::Warning);
        EXPECT_FALSE(d.end_line);
        EXPECT_EQ(d.fixable, d.fix.has_value());
        if (d.fix) {
            EXPECT_EQ(d.fix->applicability, lint::Applicability::Unsafe);
        }
        result.push_back({d.message, d.line, d.column, d.fix ? d.fix->description : "",
                          d.fix ? lint::apply_fixes(text, {d}).text : std::string(text)});
    }
    return result;
}

TEST(PhonyCommandTargetsRule, FileCheck) {
    struct Case {
        std::string text;
        std::vector<Reported> findings;
        lint::PhonyCommandTargetsState state = {};
    };
    const std::vector<Case> cases = {
        {"clean:\n\trm -f *.o\n",
         {{"Target 'clean' should be declared .PHONY", 1, 1, "Declare clean as .PHONY",
           ".PHONY: clean\nclean:\n\trm -f *.o\n"}}},
        {"all:\n\techo\n\nclean:\n",
         {{"Targets 'all', 'clean' should be declared .PHONY", 1, 1, "Declare all clean as .PHONY",
           ".PHONY: all clean\nall:\n\techo\n\nclean:\n"}}},
        // Names in target order, each once, at its first rule.
        {"x:\n  test clean: a\nclean:\n",
         {{"Targets 'test', 'clean' should be declared .PHONY", 2, 3, "Declare test clean as .PHONY",
           "x:\n.PHONY: test clean\n  test clean: a\nclean:\n"}}},
        // Rules of every branch count, and so do .PHONY lines of every branch. A new declaration
        // goes above the conditional, where Make reads it whichever branch it takes.
        {"ifeq (a,b)\nclean:\nendif\n",
         {{"Target 'clean' should be declared .PHONY", 2, 1, "Declare clean as .PHONY",
           ".PHONY: clean\nifeq (a,b)\nclean:\nendif\n"}}},
        {".PHONY: clean\nclean:\n", {}},
        {"ifeq (a,b)\n.PHONY: clean\nendif\nclean:\n", {}},
        {".PHONY: $(CMDS)\nclean:\n",
         {{"Target 'clean' should be declared .PHONY", 2, 1, "Declare clean as .PHONY",
           ".PHONY: clean\n.PHONY: $(CMDS)\nclean:\n"}}},
        {"all: ; @echo\nclean:\n.PHONY: all ; @:\n",
         {{"Target 'clean' should be declared .PHONY", 2, 1, "Declare clean as .PHONY",
           "all: ; @echo\nclean:\n.PHONY: clean\n.PHONY: all ; @:\n"}}},
        // A recipe that makes the target's own file.
        {"build:\n\tmkdir -p build\n", {}},
        {"build:\n\t@mkdir -p $@\n", {}},
        {"all:\n\tcc -o all main.o\ncheck:\n\ttouch -- ./check\n", {}},
        {"build:\n\tmkdir -m 755 build\n",
         {{"Target 'build' should be declared .PHONY", 1, 1, "Declare build as .PHONY",
           ".PHONY: build\nbuild:\n\tmkdir -m 755 build\n"}}},
        // ... but not one Make never runs.
        {"build:\nifeq (a,b)\n\tmkdir -p build\nendif\n",
         {{"Target 'build' should be declared .PHONY", 1, 1, "Declare build as .PHONY",
           ".PHONY: build\nbuild:\nifeq (a,b)\n\tmkdir -p build\nendif\n"}}},
        {"ifeq (a,b)\nbuild:\n\tmkdir -p build\nendif\n",
         {{"Target 'build' should be declared .PHONY", 2, 1, "Declare build as .PHONY",
           ".PHONY: build\nifeq (a,b)\nbuild:\n\tmkdir -p build\nendif\n"}}},
        {"dist: all\n.PHONY: all\nall:\n",
         {{"Target 'dist' should be declared .PHONY", 1, 1, "Declare dist as .PHONY",
           "dist: all\n.PHONY: all dist\nall:\n"}},
         with_command_targets({"dist"})},
        {"deploy:\n", {}},
        // Make refuses a file that mixes ".PHONY::" with the ".PHONY:" the fix would write.
        {".PHONY:: x\nclean:\n", {{"Target 'clean' should be declared .PHONY", 2, 1, "", ".PHONY:: x\nclean:\n"}}},
        // A name that would need escaping is reported but not written.
        {"a|b:\n", {{"Target 'a|b' should be declared .PHONY", 1, 1, "", "a|b:\n"}}, with_command_targets({"a|b"})},
        // A phony target gets no recipe from a pattern rule: one without a recipe of its own
        // that a pattern rule would run is reported but not declared.
        {"all: bc\n%:\n\t@echo $@\n", {{"Target 'all' should be declared .PHONY", 1, 1, "", "all: bc\n%:\n\t@echo $@\n"}}},
        {"all clean:\nclean:\n\trm x\nal%:\n\techo\n",
         {{"Targets 'all', 'clean' should be declared .PHONY", 1, 1, "Declare clean as .PHONY",
           ".PHONY: clean\nall clean:\nclean:\n\trm x\nal%:\n\techo\n"}}},
        {"all:\n%.o: %.c\n\tcc\nx%:\n\techo\nal%:\n",
         {{"Target 'all' should be declared .PHONY", 1, 1, "Declare all as .PHONY",
           ".PHONY: all\nall:\n%.o: %.c\n\tcc\nx%:\n\techo\nal%:\n"}}},
        // A pattern rule applies only when its prerequisites can be made; a file that only
        // the disk could hold (all.c) counts as missing, as for Make's built-in rules.
        {"all: x\n%: %.c\n\tcc -o $@ $<\n",
         {{"Target 'all' should be declared .PHONY", 1, 1, "Declare all as .PHONY",
           ".PHONY: all\nall: x\n%: %.c\n\tcc -o $@ $<\n"}}},
        {"all: x\nall.c:\n\tgen\n%: %.c\n\tcc -o $@ $<\n",
         {{"Target 'all' should be declared .PHONY", 1, 1, "", "all: x\nall.c:\n\tgen\n%: %.c\n\tcc -o $@ $<\n"}}},
        {"all: x\n%: $(DEPS)\n\techo\n", {{"Target 'all' should be declared .PHONY", 1, 1, "", "all: x\n%: $(DEPS)\n\techo\n"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto rule = make_rule("MK201", c.state);
        EXPECT_EQ(reported(check_text(*rule, c.text), c.text), c.findings);
    }
}

TEST(PhonyCommandTargetsRule, ProjectCheck) {
    struct File {
        std::string name;
        std::string text;
    };
    struct Finding {
        std::string file;
        Reported reported;
    };
    struct Case {
        std::string entry;
        std::vector<File> others;
        std::vector<Finding> findings;
    };
    const std::vector<Case> cases = {
        // Names in name order.
        {"test clean:\n",
         {},
         {{"Makefile",
           {"Targets 'clean', 'test' should be declared .PHONY", 1, 1, "Declare clean test as .PHONY",
            ".PHONY: clean test\ntest clean:\n"}}}},
        // Each target in the file of its first definitely active declaration; only the entry's
        // finding carries the fix.
        {"include rules.mk\nall:\n",
         {{"rules.mk", "clean:\n\trm x\n"}},
         {{"Makefile",
           {"Target 'all' should be declared .PHONY", 2, 1, "Declare all as .PHONY", "include rules.mk\n.PHONY: all\nall:\n"}},
          {"rules.mk", {"Target 'clean' should be declared .PHONY", 1, 1, "", "clean:\n\trm x\n"}}}},
        {".PHONY: clean\ninclude rules.mk\n", {{"rules.mk", "clean:\n"}}, {}},
        {"include rules.mk\n", {{"rules.mk", ".PHONY: clean\n"}, {"other.mk", ""}}, {}},
        // Declarations on lines the evaluation found Unknown or False are not reported.
        {"ifdef UNSET\nclean:\nendif\nifeq (a,b)\nall:\nendif\n", {}, {}},
        {"ifeq (a,a)\nclean:\nendif\n",
         {},
         {{"Makefile",
           {"Target 'clean' should be declared .PHONY", 2, 1, "Declare clean as .PHONY",
            ".PHONY: clean\nifeq (a,a)\nclean:\nendif\n"}}}},
        // Definitely active .PHONY lines: an inline recipe and unknown references do not matter.
        {".PHONY: clean ; @echo done\nclean:\n", {}, {}},
        {".PHONY: $(X) clean\nclean:\n", {}, {}},
        {"ifdef UNSET\n.PHONY: clean\nendif\nclean:\n",
         {},
         {{"Makefile",
           {"Target 'clean' should be declared .PHONY", 4, 1, "Declare clean as .PHONY",
            "ifdef UNSET\n.PHONY: clean\nendif\n.PHONY: clean\nclean:\n"}}}},
        // Recipes that make the target's file, with references expanded from the project.
        {"OUT := build\nbuild:\n\tmkdir -p $(OUT)\n", {}, {}},
        {"OUT := build\nx: OUT := y\nbuild:\n\tmkdir -p $(OUT)\n",
         {},
         {{"Makefile",
           {"Target 'build' should be declared .PHONY", 3, 1, "Declare build as .PHONY",
            "OUT := build\nx: OUT := y\n.PHONY: build\nbuild:\n\tmkdir -p $(OUT)\n"}}}},
        {"OUT != echo build\nbuild:\n\tmkdir -p $(OUT)\n",
         {},
         {{"Makefile",
           {"Target 'build' should be declared .PHONY", 2, 1, "Declare build as .PHONY",
            "OUT != echo build\n.PHONY: build\nbuild:\n\tmkdir -p $(OUT)\n"}}}},
        // A recipe line counts unless the evaluation found it False.
        {"build:\nifdef UNSET\n\tmkdir -p build\nendif\n", {}, {}},
        {"build:\nifeq (a,b)\n\tmkdir -p build\nendif\n",
         {},
         {{"Makefile",
           {"Target 'build' should be declared .PHONY", 1, 1, "Declare build as .PHONY",
            ".PHONY: build\nbuild:\nifeq (a,b)\n\tmkdir -p build\nendif\n"}}}},
        {"include rules.mk\nall: x\n",
         {{"rules.mk", "%:\n\t@echo $@\n"}},
         {{"Makefile", {"Target 'all' should be declared .PHONY", 2, 1, "", "include rules.mk\nall: x\n"}}}},
        // ".PHONY::" anywhere in the project withholds the fix.
        {"include rules.mk\nclean:\n",
         {{"rules.mk", ".PHONY:: x\n"}},
         {{"Makefile", {"Target 'clean' should be declared .PHONY", 2, 1, "", "include rules.mk\nclean:\n"}}}},
    };
    auto rule = make_rule("MK201", default_rule_state("MK201"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        oxle::testing::ScratchDir dir;
        std::map<std::string, std::string> texts{{"Makefile", c.entry}};
        for (const File& file : c.others) {
            dir.write(file.name, file.text);
            texts[file.name] = file.text;
        }
        auto project = project::build_project_from_source(dir / "Makefile", c.entry, project::ProjectOptions{});
        ASSERT_TRUE(project);
        const std::vector<lint::Diagnostic> got = rule->check_project(*project);
        ASSERT_EQ(got.size(), c.findings.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].path, dir / c.findings[i].file);
            EXPECT_EQ(reported({got[i]}, texts[c.findings[i].file]), std::vector<Reported>{c.findings[i].reported});
        }
    }
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The fix loop runs the project check again after each fix. A name added to a .PHONY line that
// Make may not read (here after an 'ifdef' never closed) stayed undeclared, so every round added
// it once more until the loop gave up; the fix now leaves such lines alone.
TEST(PhonyCommandTargetsRule, UnsafeFixSettlesBesideAnUnclosedConditional) {
    const std::string unclosed = "all:\n\t@echo a\nclean:\n\t@echo c\nifdef X\n.PHONY: foo\n";
    const std::string first_rule_in_block = "x = 1\nifdef X\ny:\nendif\nall:\n";
    struct Case {
        std::string placement;
        std::string text;
        std::string fixed;
    };
    const std::vector<Case> cases = {
        {"auto", unclosed, ".PHONY: all clean\n" + unclosed},
        {"top", unclosed, ".PHONY: all clean\n" + unclosed},
        {"adjacent", unclosed, ".PHONY: all\nall:\n\t@echo a\n.PHONY: clean\nclean:\n\t@echo c\nifdef X\n.PHONY: foo\n"},
        // Top's declaration goes above the block that holds the first rule, not into it.
        {"top", first_rule_in_block, "x = 1\n.PHONY: all\nifdef X\ny:\nendif\nall:\n"},
        {"auto", first_rule_in_block, "x = 1\nifdef X\ny:\nendif\n.PHONY: all\nall:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement + ": " + c.text);
        oxle::testing::ScratchDir dir;
        const std::string makefile = dir.write("Makefile", c.text);
        const std::string config = dir.write("oxle.toml", "[MK201]\nplacement = \"" + c.placement + "\"\n");
        const auto fixed = oxle::testing::run_process({OXLE_BINARY, "--color", "never", "check", "--config", config,
                                                       "--fix", "--unsafe-fixes", "-e", "MK201", makefile});
        EXPECT_EQ(fixed.err, "");
        EXPECT_EQ(fixed.status, 0) << fixed.out;
        EXPECT_EQ(read_text(makefile), c.fixed);
        const auto again =
            oxle::testing::run_process({OXLE_BINARY, "--color", "never", "check", "--config", config, makefile});
        EXPECT_EQ(again.out.find("MK201"), std::string::npos) << again.out;
    }
}

}  // namespace
}  // namespace oxle::rules
