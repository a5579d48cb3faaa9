// The completion scripts loaded into the real shells: the candidates each shell
// offers for the same command lines, and the options they know compared with
// the declaration the parser uses.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/completion_model.h"
#include "cli/declaration.h"
#include "cli/run_process.h"
#include "support/scratch_dir.h"

namespace oxle::cli {
namespace {

using Candidates = std::set<std::string>;

// Bash: the completion function called as the shell calls it.
constexpr const char* kBashHarness = R"sh(source "$1"; shift
COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
_oxle
printf '%s\n' "${COMPREPLY[@]}"
)sh";

// Zsh: an interactive shell on a pseudo-terminal whose compadd also prints each match.
constexpr const char* kZshHarness = R"sh(zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "PROMPT=''; fpath=($1 \$fpath); autoload -U compinit; compinit -u -D"
zpty -w z 'compadd() { if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return $?; fi; typeset -a __hits; builtin compadd -A __hits "$@"; (( $#__hits == 0 )) && return 1; print -l -- "<CA""ND>"${^__hits}; builtin compadd "$@"; }'
zpty -w z 'zstyle ":completion:*" menu no'
zpty -w z 'finish() { print "<DO""NE>"; exit }; zle -N finish; bindkey "^X" finish'
zpty -n -w z "$2"$'\t'
zpty -w z $'\C-X'
integer lines=0
while zpty -r z line; do
  [[ $line == *'<DONE>'* ]] && break
  [[ $line == *'<CAND>'* ]] && { l=${line##*<CAND>}; print -r -- ${l%$'\r'} }
  (( ++lines > 5000 )) && break
done
zpty -d z
)sh";

// Elvish: the argument completer is only defined in an interactive shell.
constexpr const char* kElvishHarness = R"sh(zmodload zsh/zpty
zpty e elvish -norc
zpty -w e "eval (slurp < $1)"
shift
local quoted=() w
for w in "$@"; do quoted+=("'${w//\'/\'\'}'"); done
zpty -w e "\$edit:completion:arg-completer[oxle] $quoted | each {|c| if (eq (kind-of \$c) string) { put \$c } else { put \$c[stem] } } | each {|s| echo 'CA'ND:\$s }; echo 'DO'NE"
integer lines=0
while zpty -r e line; do
  [[ $line == *DONE* ]] && break
  [[ $line == *CAND:* ]] && { l=${line#*CAND:}; print -r -- ${l%$'\r'} }
  (( ++lines > 5000 )) && break
done
zpty -w e 'exit'
zpty -d e
)sh";

std::string trimmed(std::string text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    return text.substr(start);
}

// One candidate per line; a tab starts a description. Only candidates that
// extend the word being completed count (elvish leaves that filter to its editor).
Candidates candidates_in(const std::string& output, const std::string& current) {
    Candidates candidates;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::string candidate = trimmed(line.substr(0, line.find('\t')));
        if (!candidate.empty() && candidate.rfind(current, 0) == 0) candidates.insert(candidate);
    }
    return candidates;
}

std::vector<std::string> words_of_line(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream stream(line);
    for (std::string word; stream >> word;) words.push_back(word);
    if (line.empty() || line.back() == ' ') words.push_back("");
    return words;
}

class CompletionScripts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testing::ScratchDir();
        for (const char* shell : {"bash", "elvish", "fish", "zsh"}) {
            auto script = testing::run_oxle({"completions", shell});
            ASSERT_EQ(script.status, 0) << script.err;
            dir_->write(std::string("scripts/") + shell, script.out);
        }
        dir_->write("zsh-functions/_oxle", testing::run_oxle({"completions", "zsh"}).out);
        dir_->write("bash-harness", kBashHarness);
        dir_->write("zsh-harness", kZshHarness);
        dir_->write("elvish-harness", kElvishHarness);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static Candidates complete(const std::string& shell, const std::string& line) {
        std::vector<std::string> words = words_of_line(line);
        std::vector<std::string> command;
        if (shell == "bash") {
            command = {"bash", *dir_ / "bash-harness", *dir_ / "scripts/bash"};
            command.insert(command.end(), words.begin(), words.end());
        } else if (shell == "fish") {
            command = {"fish", "--no-config", "-c", "source $argv[1]; complete -C $argv[2]", *dir_ / "scripts/fish", line};
        } else if (shell == "zsh") {
            command = {"zsh", "-f", *dir_ / "zsh-harness", *dir_ / "zsh-functions", line};
        } else {
            command = {"zsh", "-f", *dir_ / "elvish-harness", *dir_ / "scripts/elvish"};
            command.insert(command.end(), words.begin(), words.end());
        }
        // The zsh and elvish harnesses type into an interactive shell on a pseudo-terminal; on a
        // busy machine such a session can stall, so a stalled one is retried a few times.
        testing::ProcessOptions options;
        options.give_up_after = std::chrono::seconds(30);
        auto result = testing::run_process(command, options);
        for (int attempt = 1; result.timed_out && attempt < 3; ++attempt) result = testing::run_process(command, options);
        EXPECT_FALSE(result.timed_out) << shell << " did not finish completing '" << line << "'";
        EXPECT_EQ(result.status, 0) << shell << " could not run (is it installed? tools/deps installs it): "
                                    << result.err;
        return candidates_in(result.out, words.back());
    }

    static testing::ScratchDir* dir_;
};

testing::ScratchDir* CompletionScripts::dir_ = nullptr;

const char* const kShells[] = {"bash", "fish", "zsh", "elvish"};

TEST_F(CompletionScripts, EveryShellOffersTheSameCandidates) {
    struct Case {
        std::string line;
        Candidates expected;
    };
    const Case cases[] = {
        {"oxle ch", {"check"}},
        {"oxle co", {"completion", "completions", "config", "coverage"}},
        {"oxle check --out", {"--output-format"}},
        {"oxle check --output-format ", {"text", "json", "sarif", "github"}},
        {"oxle check --format s", {"sarif"}},
        {"oxle completion ", {"bash", "elvish", "fish", "powershell", "zsh"}},
        {"oxle -c ci.toml check --fail", {"--fail-on"}},
        {"oxle --color ", {"auto", "always", "never"}},
        {"oxle config ", {"file", "get", "help"}},
        {"oxle config --output ", {"toml", "json"}},
        {"oxle config get --co", {"--color", "--config"}},
        {"oxle fmt --che", {"--check"}},
        {"oxle rule --list", {"--list-categories"}},
    };
    for (const char* shell : kShells) {
        for (const Case& c : cases) {
            EXPECT_EQ(complete(shell, c.line), c.expected) << shell << ": '" << c.line << "'";
        }
    }
}

// The scripts come from the parser's own definition: every long option of
// `check`, its own and the shared and global ones, is offered in every shell.
TEST_F(CompletionScripts, OptionsMatchTheParserDefinition) {
    CommandDecl definition = full_definition(cli_command());
    const CommandDecl* check = definition.find_subcommand("check");
    ASSERT_NE(check, nullptr);
    Candidates expected;
    for (const ArgDecl* arg : completion::options_of(*check)) {
        for (const std::string& spelling : completion::spellings_of(*arg)) {
            if (spelling.rfind("--", 0) == 0) expected.insert(spelling);
        }
    }
    EXPECT_GT(expected.size(), 25u);
    for (const char* shell : kShells) EXPECT_EQ(complete(shell, "oxle check --"), expected) << shell;
}

}  // namespace
}  // namespace oxle::cli
