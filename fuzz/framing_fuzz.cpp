// Fuzz target: the language server's message framing and JSON parsing must neither crash nor
// break the invariants of their results, whatever bytes a client sends.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "framing_pipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault =
        oxle::fuzz::run_framing_pipeline(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!fault.empty()) {
        std::fprintf(stderr, "broken invariant: %s\n", fault.c_str());
        __builtin_trap();
    }
    return 0;
}
