#pragma once
// Random Makefiles built from fragments that sit where formatting and fixes are most likely to
// change what make reads: odd recipe indentation, references at line starts after rules, escapes
// and Unicode spaces in names, directive lines that look like assignments, conditionals, define
// blocks (with body lines that look like their end), recipe-prefix changes and CRLF endings. The same seed always gives the same file (the
// generator draws from std::mt19937 and its own modulo, never from a library distribution).

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace oxle::testing {

class MakefileGenerator {
public:
    explicit MakefileGenerator(std::uint32_t seed) : random_(seed) {}

    std::string makefile() {
        prefix_ = '\t';
        lines_.clear();
        if (chance(2)) line("MODE " + any_of({"?=", ":=", "="}) + " " + any_of({"debug", "release", ""}));
        if (chance(2)) rule(0);
        int fragments = 3 + static_cast<int>(below(10));
        for (int i = 0; i < fragments; ++i) fragment(0);
        return joined();
    }

private:
    std::size_t below(std::size_t n) { return n == 0 ? 0 : random_() % n; }
    bool chance(std::size_t one_in) { return below(one_in) == 0; }
    std::string any_of(const std::vector<std::string_view>& options) {
        return std::string(options[below(options.size())]);
    }
    void line(const std::string& text) {
        std::size_t start = 0;
        for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
            lines_.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        lines_.push_back(text.substr(start));
    }

    // The recipe prefix as make sees it after a `.RECIPEPREFIX` line the generator wrote (an empty
    // value means tab again).
    std::string prefix() const { return std::string(1, prefix_); }

    // Conditionals nest two deep at most; the other fragments have fixed weights.
    void fragment(int depth) {
        switch (below(depth < 2 ? 14 : 12)) {
            case 0:
            case 1:
            case 2: rule(depth); break;
            case 3:
            case 4: phony(); break;
            case 5: modifier_line(); break;
            case 6:
            case 7: assignment(); break;
            case 8: define_block(); break;
            case 9: comment_or_blank(); break;
            case 10: include_line(); break;
            case 11: recipe_prefix_change(); break;
            default: conditional(depth); break;
        }
    }

    std::string target_name() {
        return any_of({"all", "build", "test", "clean", "install", "out/x.o", "lib.a", "a", "b", "c", "docs"});
    }

    std::string rule_header() {
        std::string t = target_name();
        std::string p = any_of({"build", "b", "c", "lib.a", "x.c", ""});
        switch (below(14)) {
            case 0: return t + ":" + p;
            case 1: return t + " : " + p;
            case 2: return t + " :" + p;
            case 3: return t + ":  " + p + "   " + any_of({"c", "lib.a"});
            case 4: return t + ": " + p + "   # note";
            case 5: return t + ":" + p + " ; @echo done";
            case 6: return t + " " + any_of({"b", "c"}) + ":" + p;
            case 7: return t + ": " + p + " | " + any_of({"dir", "c"});
            case 8: return "%.o: %.c";
            case 9: return t + ": " + any_of({"X=1", "export Y = 2", "private Z=3", "override W+=4", "unexport V"});
            case 10: return any_of({"dc1", "dc2"}) + "::" + p;
            case 11: return t + ":" + p + "\t";
            case 12: return "nb\u00a0sp: " + p;
            default: return t + ": " + p;
        }
    }

    std::string command() {
        return any_of({"echo $@", "@echo building", "-rm -f $@", "+true", "@:", "echo \"$(CC)\" $^",
                       "echo '# not a comment'", "echo a\\#b", "$(info from recipe)", "printf '%s\\n' $(MODE)"});
    }

    // Mostly what make takes for a recipe line; now and then spaces, which make rejects there.
    std::string recipe_indent() {
        if (chance(40)) return any_of({"    ", "  \t", " ", "\t"});
        if (prefix_ != '\t') return any_of({prefix(), prefix(), prefix() + " ", prefix() + "\t"});
        return any_of({"\t", "\t", "\t", "\t  ", "\t\t", "\t \t"});
    }

    // Lines make reads while it reads the Makefile, even when they are indented after a rule. Such
    // a line ends the rule's recipe for make, so they come after the recipe lines.
    std::string parse_time_line() {
        std::string indent = any_of({" ", "  ", "    ", "\t ", " \t"});
        if (indent.front() == '\t' && prefix_ == '\t') indent = "  ";
        return indent + any_of({"$(info x)", "${info y}", "$X", "$(EMPTY)", "$(eval E := 1)",
                                "$(foreach v,p q,$(eval $v_set := 1))", "$(if $(MODE),$(warning mode $(MODE)))",
                                "X_AFTER = 1", "export EXPORTED=1", "-include missing-inner.mk", "vpath %.c src",
                                "d: e", "override O = 2", "unexport U=4", "$(CC) -o $@ $^", "$(CC)", "$(E) $(E)",
                                "$(subst -,:,a-b)"});
    }

    std::string recipe_line() {
        switch (below(8)) {
            case 0: return "";
            case 1: return any_of({"\t# recipe comment", "  # indented comment", "# comment"});
            case 2: return recipe_indent() + "echo a \\\n" + any_of({"\t  b", "    b", "\tb", " b", "  $(info z)"});
            default: return recipe_indent() + command();
        }
    }

    void rule(int depth) {
        std::string header = rule_header();
        line(header);
        // A target-specific assignment opens no recipe.
        std::size_t count = header.find('=') == std::string::npos ? below(4) : 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (chance(6)) {
                // Conditional lines among recipe lines, indented as make allows.
                std::string indent = any_of({"", " ", "  "});
                line(indent + any_of({"ifdef MODE", "ifeq ($(MODE),debug)"}));
                line(recipe_line());
                if (chance(2)) line(indent + "else"), line(recipe_line());
                line(indent + "endif");
                continue;
            }
            line(recipe_line());
        }
        for (std::size_t i = below(3); i > 0; --i) line(parse_time_line());
        if (depth == 0 && chance(6)) line("");
    }

    std::string phony_name(bool odd) {
        if (!odd || !chance(4)) {
            return any_of({"all", "build", "test", "clean", "install", "check", "lint", "format", "docs", "dist",
                           "release", "bench", "coverage", "deploy", "help", "tidy", "run", "serve", "package"});
        }
        return any_of({"a\\#x", "my\\ target", "a\\:b", "nb\u00a0sp", "em\u2003sp", "\u2003", "x\\\\y", "\\",
                       "$(EXTRA)", "back\\slash"});
    }

    // Long lists are what the line-length fix rewraps; half of the lines hold only plain names.
    void phony() {
        bool odd = chance(2);
        std::size_t count = chance(2) ? 10 + below(30) : 1 + below(4);
        std::string text = any_of({".PHONY:", ".PHONY:", ".PHONY:", ".PHONY :", "  .PHONY:"});
        // A target-specific assignment, whose value keeps its inner blanks.
        if (chance(10)) text += any_of({" X=a  b", " X = a\tb", " export Y := c  d"});
        for (std::size_t i = 0; i < count; ++i) {
            text += odd ? any_of({" ", " ", " ", "  ", "\t", " \u00a0", "\u2003"}) : any_of({" ", " ", "  ", "\t"});
            text += phony_name(odd);
        }
        if (chance(4)) text += any_of({"  # commands", " # x", "\t#"});
        line(text);
    }

    // Modifier words before assignments, and export or unexport before lists of names, which
    // may look like assignments (`unexport W=4` names three variables).
    void modifier_line() {
        std::string word = any_of({"export", "unexport", "override", "private", "export override", "private export",
                                   "override private", "unexport"});
        std::string name = any_of({"W", "CC", "FLAGS", "my.var", "x-y", "PATH_X"});
        std::string value = any_of({"4", "gcc -O2", "", "a b", "$(CC)"});
        switch (below(8)) {
            case 0: line(word + " " + name + "=" + value); break;
            case 1: line(word + " " + name + " = " + value); break;
            case 2: line(word + " " + name + "= " + value); break;
            case 3: line(word + "\t" + name + "  :=  " + value); break;
            case 4: line(word + " " + name + any_of({"+=", "?=", "!=", "::="}) + value); break;
            default: {
                std::string list_word = any_of({"export", "unexport"});
                line(list_word + any_of({"", " " + name, " " + name + " CC", " " + name + "=4 CC", " " + name + ":b",
                                         " :" + name, " " + name + " : b", "\t:b"}));
                break;
            }
        }
    }

    void assignment() {
        std::string name = any_of({"CC", "CFLAGS", "my.var", "x-y", "$(PFX)_name", "na\u00efve", "SRC_FILES", "E"});
        std::string op = any_of({"=", ":=", "::=", "?=", "+=", "!="});
        std::string value = any_of({"gcc", "-O2 -g", "$(CC) -c", "a\\#b", "x # comment", "trail  ", "",
                                    "$(shell echo hi)", "$(wildcard *.c)", "a\u00a0b", "c:d"});
        std::string text = name + any_of({"", " ", "  ", "\t"}) + op + any_of({"", " ", "  "}) + value;
        if (chance(8)) {
            line(text + " \\");
            line(any_of({"  more", "\tmore", "more"}));
            return;
        }
        line(text);
    }

    void define_block() {
        std::string name = any_of({"BODY", "recipe_text", "TEMPLATE"});
        std::string lead = any_of({"define ", "define ", "override define ", "export define "});
        // Behind a tab outside a recipe (an assignment ends any rule's recipe) a define opens a body too.
        if (chance(6)) line("BEFORE_TAB_DEFINE = 1"), lead = "\tdefine ";
        line(lead + name + any_of({"", " =", " :=", " +=", " ?="}));
        std::size_t count = below(5);
        for (std::size_t i = 0; i < count; ++i) {
            if (chance(3)) {
                body_text_like_endef();
                continue;
            }
            line(any_of({"echo $(1)", "\techo tabbed", "    spaced line", "$(info inside define)", "X=1", "a:b", "",
                         "# hash", "  ifdef MODE"}));
        }
        line(any_of({"endef", "endef", "endef # done", "  endef"}));
    }

    // Body lines that end no define for make: "endef" behind blanks make does not skip, glued to
    // blanks it does not take as its end, behind the recipe prefix, or carried by the continued
    // line above; what follows must stay body text.
    void body_text_like_endef() {
        switch (below(3)) {
            case 0:
                line(any_of({"\u00a0", "\u2003", "\u3000", "\u0085"}) + "endef");
                break;
            case 1: line("endef" + any_of({"\u00a0", "\v", "\u00a0# c"})); break;
            default:
                line(any_of({"a \\", "\\", "# note \\", "x = 1 \\"}));
                line(any_of({"endef", "  endef", "endef # c", prefix() + "endef"}));
                break;
        }
        line(any_of({"X=1", "all:", "    echo x", "a :b"}));
    }
    void comment_or_blank() { line(any_of({"", "# plain comment", "#", "   ", "\t", "## double"})); }

    void include_line() {
        line(any_of({"-include missing.mk", "sinclude opt-$(MODE).mk", "-include $(wildcard none*.mk)", "include",
                     " -include  a.mk b.mk", "-include\tmissing.mk"}));
    }

    void recipe_prefix_change() {
        switch (below(4)) {
            // Carried by the continued line above: part of an assignment of X_CONT, no prefix change.
            case 3: line("X_CONT = a \\"), line(any_of({".RECIPEPREFIX = >", ".RECIPEPREFIX := +"})); break;
            case 0: line(".RECIPEPREFIX = >"), prefix_ = '>'; break;
            case 1: line(".RECIPEPREFIX := +"), prefix_ = '+'; break;
            default: line(".RECIPEPREFIX ="), prefix_ = '\t'; break;
        }
    }

    void conditional(int depth) {
        std::string indent = any_of({"", "", " ", "  "});
        line(indent + any_of({"ifeq ($(MODE),debug)", "ifneq \"$(MODE)\" \"\"", "ifdef MODE", "ifndef MODE",
                              "ifeq ($(origin CC),default)", "ifeq '$(MODE)' 'release'", "ifdef UNSET"}));
        branch(depth);
        if (chance(3)) {
            line(indent + any_of({"else ifdef VERBOSE", "else ifeq ($(MODE),release)"}));
            branch(depth);
        }
        if (chance(2)) {
            line(indent + "else");
            branch(depth);
        }
        line(indent + any_of({"endif", "endif", "endif # MODE"}));
    }

    void branch(int depth) {
        if (chance(8)) line(any_of({"    ", "  ", "    ", "\t"}) + "$(error MODE must be set)");
        std::size_t count = below(3);
        for (std::size_t i = 0; i < count; ++i) fragment(depth + 1);
    }

    std::string joined() {
        std::string ending = chance(8) ? "\r\n" : "\n";
        std::string text;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            text += lines_[i];
            if (i + 1 < lines_.size() || !chance(10)) text += ending;
        }
        return text;
    }

    std::mt19937 random_;
    char prefix_ = '\t';
    std::vector<std::string> lines_;
};

}  // namespace oxle::testing
