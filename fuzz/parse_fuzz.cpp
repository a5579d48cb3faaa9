// Fuzz target: parsing, both indexes and the variable bindings on arbitrary bytes must neither
// crash nor break the invariants of their results.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "syntax_pipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault =
        oxle::fuzz::run_syntax_pipeline(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!fault.empty()) {
        std::fprintf(stderr, "broken invariant: %s\n", fault.c_str());
        __builtin_trap();
    }
    return 0;
}
