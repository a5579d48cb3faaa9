#include <memory>
#include <utility>

#include "syntax/lines.h"
#include "syntax/parsed_file.h"
#include "syntax/statements.h"

namespace oxle::syntax {

ParsedFile parse_makefile(std::string_view text) { return parse_owned_makefile(std::string(text)); }

ParsedFile parse_lines(std::string text, LineSplits& splits) {
    auto texts = std::make_unique<ParsedTexts>();
    texts->source = std::move(text);
    ParsedFile parsed;
    parsed.text = texts->source;
    parsed.physical_lines = measure_physical_lines(parsed.text);
    parsed.lines = join_logical_lines(parsed.text, parsed.physical_lines, texts->joined, splits);
    parsed.texts = std::move(texts);
    return parsed;
}

ParsedFile parse_owned_makefile(std::string text) {
    LineSplits splits;
    ParsedFile parsed = parse_lines(std::move(text), splits);
    return parse_statements(std::move(parsed), splits);
}

const std::unordered_map<std::string, Assignment>& file_variables(const ParsedFile& file) {
    return file.cached_variables.get_or_init([&] {
        std::unordered_map<std::string, Assignment> variables;
        // The last assignment of a name wins: walking backwards, the first one met is kept, so
        // each name is copied once instead of being replaced on every later assignment line.
        for (auto it = file.assignments.rbegin(); it != file.assignments.rend(); ++it) {
            if (!it->targets) variables.try_emplace(it->name, *it);
        }
        return variables;
    });
}

}  // namespace oxle::syntax
