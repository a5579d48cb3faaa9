#pragma once
// Where a "$(foreach v,list,text)" binds its loop variable: inside its text, a reference to `v`
// reads the word of the current round, not a variable of the file. Asked with offsets that never
// decrease, the answers of a whole file cost one pass over its text.
//
// Make expands each logical line on its own and a define body as one text, so loops are matched
// within those pieces. The brackets of a call are matched as Make matches them, counting only
// the call's own kind of bracket; "$$" escapes a reference and binds nothing. A loop whose name is
// computed (holds a '$') may bind any name. A loop never closed binds to the end of its piece:
// Make refuses such a line anyway.

#include <cstddef>
#include <memory>

namespace oxle::syntax {
struct ParsedFile;
}

namespace oxle::rules {

class LoopVariables {
public:
    // Borrows `parsed`, which must outlive the object.
    explicit LoopVariables(const syntax::ParsedFile& parsed);
    ~LoopVariables();
    LoopVariables(const LoopVariables&) = delete;
    LoopVariables& operator=(const LoopVariables&) = delete;

    // Whether the one-character name `name` (an ASCII byte) is a loop variable at the byte
    // `offset` of the file's text. `offset` must not be below that of the previous question.
    bool is_bound(char name, std::size_t offset);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace oxle::rules
