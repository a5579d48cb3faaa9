#pragma once
// The whole syntax pipeline of one file on arbitrary bytes, with the invariants its results
// keep. Shared by the fuzz target and by the test that replays the inputs the fuzzer found.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "syntax/bindings.h"
#include "syntax/conditional_index.h"
#include "syntax/file_index.h"
#include "syntax/parsed_file.h"

namespace oxle::fuzz {

// Decodes the bytes lossily, parses them, builds both indexes and the bindings; returns what is
// wrong with the results, or the empty text when nothing is.
inline std::string run_syntax_pipeline(std::string_view bytes) {
    using namespace oxle::syntax;
    const std::string text = utf8::decode_lossy(bytes);
    const ParsedFile file = parse_makefile(text);
    if (file.text != text) return "the parsed file does not keep its text";
    const std::size_t line_count = file.physical_lines.size();

    const ConditionalIndex& conditionals = conditional_index(file);
    for (const ConditionalBlock& block : conditionals.blocks) {
        if (block.start_line > block.end_line || block.end_line > line_count) return "conditional block out of range";
    }
    const FileIndex& index = file_index(file);
    for (const VariableReference& reference : index.references) {
        if (reference.line == 0 || reference.line > line_count) return "reference line out of range";
    }

    const Bindings bindings = build_bindings(file);
    for (const auto& [name, sites] : bindings.uses) {
        if (sites.empty()) return "variable '" + name + "' listed without sites";
        for (const ExpansionSite& site : sites) {
            const bool in_range = site.kind == ExpansionSite::Kind::AtLine ? site.value >= 1 && site.value <= line_count
                                                                           : site.value < file.rules.size();
            if (!in_range) return "expansion site of '" + name + "' out of range";
        }
    }
    for (std::size_t rule : bindings.recipe_rules) {
        if (rule >= file.rules.size() || file.rules[rule].recipe.empty()) return "recipe rule out of range";
    }
    return {};
}

}  // namespace oxle::fuzz
