#pragma once
// Whether GNU Make could create a missing included file with a rule of the project, and so
// remake it and read it afterwards: an explicit target of that name, or a chain of pattern rules
// whose prerequisites exist on disk or can be made in turn.
//
// One object serves the include words of one project check. What it learns along the way is
// kept for the later words and dropped with it: the pattern rules and the names the project
// mentions, the answer for each word, and whether each path exists, so the file system is asked
// about a path at most once. It is not for sharing between threads; each check makes its own.
// The search keeps its own stack and stops after kRemakeSearchSteps calls per word, or once the
// names it holds reach kMaxSearchNameBytes, taking an exhausted search as a file that can be
// remade, so it never reports on a guess.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace oxle::project {
struct Project;
}

namespace oxle::rules {

inline constexpr std::size_t kRemakeSearchSteps = 10'000;
// Bytes of the names the search may hold at once, counted like its steps.
inline constexpr std::size_t kMaxSearchNameBytes = std::size_t{4} << 20;

class IncludeRemakeTest {
public:
    // Whether a path exists on disk, following symbolic links.
    using ExistenceProbe = std::function<bool(const std::string& path)>;

    // The project must outlive the object. Without a probe, the file system is asked.
    explicit IncludeRemakeTest(const project::Project& project, ExistenceProbe probe = {});
    ~IncludeRemakeTest();
    IncludeRemakeTest(const IncludeRemakeTest&) = delete;
    IncludeRemakeTest& operator=(const IncludeRemakeTest&) = delete;

    bool include_can_be_remade(std::string_view word);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace oxle::rules
