#include "syntax/function_args.h"

#include "syntax/reference_scan.h"

namespace oxle::syntax {

std::vector<std::string_view> split_function_args(std::string_view text) {
    std::vector<std::string_view> args;
    std::size_t piece_start = 0;
    std::size_t i = text.find_first_of(",$");
    while (i < text.size()) {
        if (text[i] == ',') {
            args.push_back(text.substr(piece_start, i - piece_start));
            piece_start = i + 1;
            i = text.find_first_of(",$", piece_start);
            continue;
        }
        // A reference is skipped whole; an unterminated one ends the cutting.
        const auto length = reference_length(text, i);
        if (!length) break;
        i = text.find_first_of(",$", i + *length);
    }
    args.push_back(text.substr(piece_start));
    return args;
}

}  // namespace oxle::syntax
