#!/usr/bin/env bash
# Builds the parser fuzz target into build/fuzz/parse_fuzz. Only base's UTF-8 and White_Space
# sources and the syntax sources are compiled in, so the target needs no other library.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build/fuzz
"${CXX:-clang++}" -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I src -I fuzz \
  src/base/utf8.cpp src/base/white_space.cpp src/syntax/*.cpp fuzz/parse_fuzz.cpp \
  -o build/fuzz/parse_fuzz
echo "built build/fuzz/parse_fuzz"
