#!/usr/bin/env bash
# Builds the fuzz targets into build/fuzz/: parse_fuzz (the parser, its indexes and the bindings),
# config_fuzz (the configuration reader with the rule factory beneath it) and framing_fuzz (the
# language server's message reader). They link the same oxle_core library as the program and the
# tests, built by the main CMakeLists with clang and the fuzzer's instrumentation (OXLE_FUZZ), so no
# list of sources is kept here.
# Usage: fuzz/build.sh [TARGET...]   (all three when none is named; a target is parse, config or framing)
# The library needs a clang that takes std::expected from g++'s C++ library: Debian's clang-19
# (with libclang-rt-19-dev for the fuzzer's runtime) does, clang-14 to clang-16 do not.
set -euo pipefail
cd "$(dirname "$0")/.."
cxx=${CXX:-$(command -v clang++-19 || command -v clang++)}
targets=()
for target in "${@:-parse config framing}"; do
    for name in $target; do
        case $name in
            parse | config | framing) targets+=("${name}_fuzz") ;;
            *) echo "unknown fuzz target: $name" >&2; exit 2 ;;
        esac
    done
done
cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOXLE_FUZZ=ON -DOXLE_TESTS=OFF -DOXLE_BENCH=OFF >/dev/null
ninja -C build/fuzz -j "${JOBS:-2}" "${targets[@]}"
for target in "${targets[@]}"; do echo "built build/fuzz/$target"; done
