#!/usr/bin/env bash
# Builds the fuzz targets into build/fuzz/: parse_fuzz (the syntax sources), config_fuzz (the
# configuration reader with the rule factory beneath it) and framing_fuzz (the language server's
# message reader). Each source is compiled once per run into build/fuzz/obj and shared by the targets.
# Usage: fuzz/build.sh [TARGET...]   (all three when none is named)
# The configuration and server sources need a clang whose C++ library offers std::expected
# (Debian's clang-19 does; clang-14 does not).
# {fmt} and toml++ are compiled in from their headers as the program compiles them
# (src/base/fmt_library.cpp, src/config/toml_library.cpp), instrumented with oxle's own code.
set -euo pipefail
cd "$(dirname "$0")/.."
cxx=${CXX:-$(command -v clang++-19 || command -v clang++)}
flags=(-std=c++2b -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
       -DTOML_HEADER_ONLY=0 -I src -I fuzz)
jobs=${JOBS:-2}

sources_of() {
    case $1 in
        parse) echo src/base/fmt_library.cpp src/base/utf8.cpp src/base/white_space.cpp src/syntax/*.cpp ;;
        config) echo src/base/*.cpp src/syntax/*.cpp src/project/*.cpp src/lint/*.cpp src/rules/*.cpp src/config/*.cpp ;;
        framing) echo src/base/*.cpp src/lsp/json_body.cpp src/lsp/message_reader.cpp src/lsp/byte_streams.cpp ;;
        *) echo "unknown fuzz target: $1" >&2; exit 2 ;;
    esac
}

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(parse config framing)
mkdir -p build/fuzz/obj
for target in "${targets[@]}"; do sources_of "$target"; done | tr ' ' '\n' | sort -u |
    xargs -P "$jobs" -I{} sh -c 'source=$1; shift; exec "$0" "$@" -c "$source" -o "build/fuzz/obj/$(echo "$source" | tr / _).o"' \
        "$cxx" {} "${flags[@]}"
for target in "${targets[@]}"; do
    objects=()
    for source in $(sources_of "$target"); do objects+=("build/fuzz/obj/$(echo "$source" | tr / _).o"); done
    "$cxx" "${flags[@]}" -fsanitize=fuzzer "fuzz/${target}_fuzz.cpp" "${objects[@]}" -o "build/fuzz/${target}_fuzz"
    echo "built build/fuzz/${target}_fuzz"
done
