#include <cstdio>
#include <cstring>

#include <fmt/format.h>

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "version") == 0 || std::strcmp(argv[1], "--version") == 0)) {
        fmt::print("oxle {}\n", OXLE_VERSION);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
    }
    fmt::print(stderr, "Usage: oxle version\n");
    return 2;
}
