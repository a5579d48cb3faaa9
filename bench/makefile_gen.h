#pragma once
// Generated Makefile texts for the benchmarks: typical content at a chosen size, and hostile
// shapes that expose work that grows faster than the input.

#include <fmt/format.h>

#include <cstddef>
#include <string>

namespace oxle::bench {

// One block of ordinary Makefile content, varied by `n` so that names do not repeat: comments,
// assignments of every flavour, a continued assignment, conditionals, an include, function
// calls, explicit, pattern and phony rules with recipes, a target-specific value and a define.
inline std::string typical_block(std::size_t n) {
    return fmt::format(
        "# Component {0}: sources, flags and build rules\n"
        "SRC_{0} := src/comp_{0}/main.c src/comp_{0}/util.c \\\n"
        "\tsrc/comp_{0}/io.c\n"
        "OBJ_{0} = $(patsubst %.c,%.o,$(SRC_{0}))\n"
        "CFLAGS_{0} ?= -O2 -Wall $(EXTRA_CFLAGS) # tuned per component\n"
        "LIBS += -lcomp_{0}\n"
        "VERSION_{0} != cat VERSION\n"
        "\n"
        "ifeq ($(ENABLE_{0}),yes)\n"
        "CFLAGS_{0} += -DENABLE_{0}=1\n"
        "else ifdef FORCE_{0}\n"
        "CFLAGS_{0} += -DFORCE_{0}\n"
        "else\n"
        "CFLAGS_{0} += $(if $(DEBUG),-g,-DNDEBUG)\n"
        "endif\n"
        "\n"
        "-include $(OBJ_{0}:.o=.d)\n"
        "\n"
        "comp_{0}: CFLAGS_{0} += -fPIC\n"
        "comp_{0}: $(OBJ_{0}) | build/comp_{0}\n"
        "\t@echo \"linking $@\"\n"
        "\t$(CC) $(LDFLAGS) -o $@ $^ $(LIBS)\n"
        "\n"
        "build/comp_{0}/%.o: src/comp_{0}/%.c\n"
        "\t$(CC) $(CFLAGS_{0}) -c $< -o $@\n"
        "\n"
        "build/comp_{0}:\n"
        "\tmkdir -p $@\n"
        "\n"
        ".PHONY: clean_{0}\n"
        "clean_{0}:\n"
        "\t-rm -f $(OBJ_{0}) comp_{0} $(foreach f,$(SRC_{0}),$(f:.c=.d))\n"
        "\n"
        "define RUN_{0}\n"
        "\techo running $(1) for {0}\n"
        "\t$$(call log,$(1))\n"
        "endef\n"
        "\n",
        n);
}

// Typical Makefile content of at least `bytes` bytes.
inline std::string typical_makefile(std::size_t bytes) {
    std::string text =
        "# Generated benchmark Makefile\n"
        "SHELL := /bin/sh\n"
        "export LC_ALL := C\n"
        "include config.mk\n"
        "\n";
    for (std::size_t n = 0; text.size() < bytes; ++n) text += typical_block(n);
    return text;
}

// `count` references opened with "$(" on one assignment line; only the innermost one is closed,
// so every outer one is unterminated and a scanner that looks for each one's closer walks the
// rest of the line.
inline std::string unterminated_references(std::size_t count) {
    std::string text = "X = ";
    text.reserve(4 + count * 4 + 2);
    for (std::size_t i = 0; i < count; ++i) text += "$(a ";
    text += ")\n";
    return text;
}

// `depth` ifeq blocks nested in one another around one assignment.
inline std::string nested_conditionals(std::size_t depth) {
    std::string text;
    text.reserve(depth * 18 + 8);
    for (std::size_t i = 0; i < depth; ++i) text += "ifeq ($(A),a)\n";
    text += "X = 1\n";
    for (std::size_t i = 0; i < depth; ++i) text += "endif\n";
    return text;
}

// One assignment of at least `bytes` bytes continued over many physical lines with a backslash,
// each holding references, so that per-line work on the logical line shows.
inline std::string continued_line(std::size_t bytes) {
    std::string text = "X = ";
    text.reserve(bytes + 32);
    while (text.size() < bytes) text += "$(A) $(if ,$(B),c) word \\\n";
    text += "end\n";
    return text;
}

// One target given a recipe `count` times, each rule after a closed conditional block: every
// rule but the first is a duplicate, and each is placed among `count` blocks.
inline std::string repeated_recipes(std::size_t count) {
    std::string text;
    text.reserve(count * 40);
    for (std::size_t i = 0; i < count; ++i) text += fmt::format("ifdef V{0}\nendif\nout:\n\t@echo {0}\n", i);
    return text;
}

// `count` targets that depend on one another in one ring: a single cycle as long as the file.
inline std::string dependency_cycle(std::size_t count) {
    std::string text;
    text.reserve(count * 24);
    for (std::size_t i = 0; i < count; ++i) text += fmt::format("t{}: t{}\n\t@touch $@\n", i, (i + 1) % count);
    return text;
}

// A one-letter target-specific variable that no recipe inherits, and a chain of `count` rules,
// each the prerequisite of the next, each recipe reading "$PX": every recipe's inherited targets
// are the rest of the chain.
inline std::string inherited_shell_references(std::size_t count) {
    std::string text = "x: P := 1\n";
    text.reserve(count * 32);
    for (std::size_t i = 1; i <= count; ++i) text += fmt::format("a{}: a{}\n\techo $PX\n", i, i - 1);
    return text;
}

// The same variable and a chain of `count` rules without recipes above the one target whose
// recipe reads "$PX" on `count` lines.
inline std::string shell_references_in_one_recipe(std::size_t count) {
    std::string text = "x: P := 1\n";
    text.reserve(count * 24);
    for (std::size_t i = 1; i <= count; ++i) text += fmt::format("a{}: a{}\n", i, i - 1);
    text += "a0:\n";
    for (std::size_t i = 0; i < count; ++i) text += "\techo $PX\n";
    return text;
}

// One assignment line of `count` references nested in one another, each holding "$PX": every
// opener's reference ends only where the nest closes.
inline std::string nested_shell_references(std::size_t count) {
    std::string text = "X = ";
    text.reserve(8 + count * 9);
    for (std::size_t i = 0; i < count; ++i) text += "$(a $PX ";
    text.append(count, ')');
    text += "\n";
    return text;
}

}  // namespace oxle::bench
