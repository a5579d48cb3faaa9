#include "rules/loop_variables.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "syntax/parsed_file.h"
#include "syntax/reference_scan.h"

namespace oxle::rules {

namespace {

// An open bracket: a plain one, or the opener of a reference or call.
struct Open {
    bool foreach = false;
    std::uint8_t commas = 0;       // of a foreach: how many of its first two commas were met
    std::uint32_t name_start = 0;  // of a foreach: where its loop variable's text starts
    char name = 0;                 // a one-character loop variable, once known
    bool any_name = false;         // a computed loop variable
};

bool is_ascii_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_ascii_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_ascii_blank(text.back())) text.remove_suffix(1);
    return text;
}

// Where each piece that Make expands as one text starts: every logical line, except that the
// lines of one define body form a single piece.
std::vector<std::size_t> piece_starts(const syntax::ParsedFile& parsed) {
    std::vector<std::size_t> starts;
    starts.reserve(parsed.lines.size());
    bool in_body = false;
    for (const syntax::LogicalLine& line : parsed.lines) {
        const bool body = line.kind.kind == syntax::LineKind::DefineBody;
        if (!(body && in_body)) starts.push_back(line.start.offset);
        in_body = body;
    }
    return starts;
}

}  // namespace

struct LoopVariables::State {
    explicit State(const syntax::ParsedFile& file) : parsed(file), text(file.text) {}

    const syntax::ParsedFile& parsed;
    std::string_view text;
    std::vector<std::size_t> starts;  // filled on the first question
    std::size_t next_start = 0;
    std::size_t position = 0;
    std::vector<Open> parens;
    std::vector<Open> braces;
    std::array<std::uint32_t, 128> bound{};  // open loop texts per one-character ASCII name
    std::uint32_t bound_any = 0;             // open loop texts whose name is computed

    void start_piece() {
        parens.clear();
        braces.clear();
        bound.fill(0);
        bound_any = 0;
    }

    void enter_loop_text(const Open& call, int step) {
        if (call.any_name) bound_any += step;
        if (call.name != 0) bound[static_cast<unsigned char>(call.name)] += step;
    }

    void close(std::vector<Open>& stack) {
        if (stack.empty()) return;  // a closer with nothing open is text
        if (stack.back().commas == 2) enter_loop_text(stack.back(), -1);
        stack.pop_back();
    }

    void comma_in(std::vector<Open>& stack, std::size_t at) {
        if (stack.empty()) return;
        Open& call = stack.back();
        if (!call.foreach || call.commas == 2) return;
        if (++call.commas == 1) {
            const std::string_view name = trimmed(text.substr(call.name_start, at - call.name_start));
            call.any_name = name.find('$') != std::string_view::npos;
            if (!call.any_name && name.size() == 1 && static_cast<unsigned char>(name[0]) < 0x80) call.name = name[0];
        } else {
            enter_loop_text(call, 1);
        }
    }

    // Moves one step: a reference opener or "$$" as a whole, any other byte on its own.
    void step() {
        const char c = text[position];
        if (c == '$' && position + 1 < text.size()) {
            const char next = text[position + 1];
            if (next == '(' || next == '{') {
                Open call;
                const auto function = syntax::function_name_at(text, position + 2);
                call.foreach = function == "foreach";
                if (call.foreach) call.name_start = static_cast<std::uint32_t>(position + 2 + function->size());
                (next == '(' ? parens : braces).push_back(call);
                position += 2;
                return;
            }
            position += next == '$' ? 2 : 1;
            return;
        }
        switch (c) {
            case '(': parens.push_back({}); break;
            case '{': braces.push_back({}); break;
            case ')': close(parens); break;
            case '}': close(braces); break;
            case ',':
                comma_in(parens, position);
                comma_in(braces, position);
                break;
            default: break;
        }
        ++position;
    }

    void advance_to(std::size_t offset) {
        while (true) {
            while (next_start < starts.size() && starts[next_start] <= position) {
                start_piece();
                ++next_start;
            }
            if (position >= offset) return;
            step();
        }
    }
};

LoopVariables::LoopVariables(const syntax::ParsedFile& parsed)
    : state_(std::make_unique<State>(parsed)) {}

LoopVariables::~LoopVariables() = default;

bool LoopVariables::is_bound(char name, std::size_t offset) {
    if (state_->starts.empty()) state_->starts = piece_starts(state_->parsed);
    state_->advance_to(offset);
    const auto index = static_cast<unsigned char>(name);
    return state_->bound_any > 0 || (index < state_->bound.size() && state_->bound[index] > 0);
}

}  // namespace oxle::rules
