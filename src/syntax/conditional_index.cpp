#include "syntax/conditional_index.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "base/white_space.h"
#include "syntax/parsed_file.h"

namespace oxle::syntax {

namespace {

// An else whose first word opens a condition of its own continues the chain rather than ending it.
bool is_else_if(std::string_view else_text) {
    const std::string_view rest = trim_start(else_text);
    const std::string_view word = rest.substr(0, find_white_space(rest));
    return word == "ifeq" || word == "ifneq" || word == "ifdef" || word == "ifndef";
}

bool opens_block(ConditionalKind kind) {
    return kind == ConditionalKind::Ifdef || kind == ConditionalKind::Ifndef ||
           kind == ConditionalKind::Ifeq || kind == ConditionalKind::Ifneq;
}

// Blocks are kept in opening order (which is start-line order) from the moment they open, so no
// sort is needed; the stack holds indices of the open ones.
class BlockPairer {
public:
    void visit(const ConditionalDecl& decl) {
        if (opens_block(decl.kind)) {
            open(decl);
        } else if (decl.kind == ConditionalKind::Else) {
            add_else(decl);
        } else {
            close(decl);
        }
    }

    ConditionalIndex finish() && {
        std::vector<ConditionalIssue> unclosed;
        unclosed.reserve(open_.size());
        for (const std::size_t index : open_) {
            unclosed.push_back({blocks_[index].start_line, 1, ConditionalIssueKind::UnclosedBlock});
        }
        ConditionalIndex result;
        result.blocks = closed_blocks();
        // Both lists are ascending; merging keeps the in-walk issues first on equal keys, as a
        // stable sort of the two in production order would.
        std::merge(issues_.begin(), issues_.end(), unclosed.begin(), unclosed.end(),
                   std::back_inserter(result.issues), by_position);
        return result;
    }

private:
    static bool by_position(const ConditionalIssue& a, const ConditionalIssue& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    }

    void open(const ConditionalDecl& decl) {
        ConditionalBlock block;
        block.start_line = decl.line;
        block.kind = decl.kind;
        open_.push_back(blocks_.size());
        blocks_.push_back(std::move(block));
        closed_.push_back(false);
    }

    void add_else(const ConditionalDecl& decl) {
        if (open_.empty()) {
            issue(decl.line, ConditionalIssueKind::UnmatchedElse);
            return;
        }
        ConditionalBlock& block = blocks_[open_.back()];
        if (block.else_line) {
            issue(decl.line, ConditionalIssueKind::ExtraElse);
            return;
        }
        block.branch_lines.push_back(decl.line);
        if (!is_else_if(decl.text)) block.else_line = decl.line;
    }

    void close(const ConditionalDecl& decl) {
        if (open_.empty()) {
            issue(decl.line, ConditionalIssueKind::UnmatchedEndif);
            return;
        }
        blocks_[open_.back()].end_line = decl.end_line;
        closed_[open_.back()] = true;
        open_.pop_back();
    }

    void issue(std::size_t line, ConditionalIssueKind kind) { issues_.push_back({line, 1, kind}); }

    std::vector<ConditionalBlock> closed_blocks() {
        std::vector<ConditionalBlock> result;
        result.reserve(blocks_.size() - open_.size());
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            if (closed_[i]) result.push_back(std::move(blocks_[i]));
        }
        return result;
    }

    std::vector<ConditionalBlock> blocks_;
    std::vector<bool> closed_;
    std::vector<std::size_t> open_;
    std::vector<ConditionalIssue> issues_;
};

}  // namespace

bool ConditionalIndex::inside_block(std::size_t line) const {
    for (const ConditionalBlock& block : blocks) {
        if (block.start_line >= line) break;  // ascending by start line: no later block can
        if (block.encloses(line)) return true;
    }
    return false;
}

ConditionalIndex build_conditional_index(const ParsedFile& file) {
    BlockPairer pairer;
    for (const ConditionalDecl& decl : file.conditionals) pairer.visit(decl);
    return std::move(pairer).finish();
}

const ConditionalIndex& conditional_index(const ParsedFile& file) {
    return file.cached_conditional_index.get_or_init([&] { return build_conditional_index(file); });
}

}  // namespace oxle::syntax
