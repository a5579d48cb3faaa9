// Fuzz target: the configuration reader, TOML text to validated settings, must neither crash nor
// break the invariants of its results.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "config_pipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault =
        oxle::fuzz::run_config_pipeline(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!fault.empty()) {
        std::fprintf(stderr, "broken invariant: %s\n", fault.c_str());
        __builtin_trap();
    }
    return 0;
}
