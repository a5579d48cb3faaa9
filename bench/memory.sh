#!/usr/bin/env bash
# Peak resident memory of `oxle check --no-config FILE` on two large inputs: 16 MiB of real
# Makefiles (the corpus files concatenated in path order, cut at a line end) and 5 MiB of blank
# lines; each figure is also given per input byte and per line.
# Usage: bench/memory.sh [corpus-dir]   (OXLE=path/to/oxle to override)
# The corpus is $OXLE_CORPUS, else build/corpus; bench/build-corpus.sh builds it when it is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/corpus-location.sh"
oxle=${OXLE:-$here/build/release/oxle}

[[ -x $oxle ]] || { echo "no oxle binary at $oxle (set OXLE=...)" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is missing (install the 'time' package)" >&2; exit 2; }
[[ -f $corpus/SHA256SUMS ]] || { echo "$corpus has no SHA256SUMS (build it with bench/build-corpus.sh)" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The first `size` bytes of the corpus files in the order SHA256SUMS lists them, cut after the
# last whole line.
concatenated_corpus() {
    (cd "$corpus" && cut -c67- SHA256SUMS | tr '\n' '\0' | xargs -0 cat) 2>/dev/null | head -c "$1" | sed '$d' || true
}

# Peak resident set of one check of FILE, in bytes.
peak_bytes() {
    /usr/bin/time -f '%M' -o "$scratch/time" "$oxle" check --no-config "$1" >/dev/null 2>&1 || true
    echo $(($(tail -n 1 "$scratch/time") * 1024))
}

report() {  # LABEL FILE
    local bytes lines peak
    bytes=$(stat -c %s "$2")
    lines=$(wc -l <"$2")
    peak=$(peak_bytes "$2")
    printf '%-32s %10d bytes %9d lines  peak %6.1f MiB  %7.1f bytes/byte  %8.1f bytes/line\n' "$1" "$bytes" \
        "$lines" "$(echo "$peak / 1048576" | bc -l)" "$(echo "$peak / $bytes" | bc -l)" \
        "$(echo "$peak / $lines" | bc -l)"
}

concatenated_corpus $((16 * 1024 * 1024)) >"$scratch/Makefile"
head -c $((5 * 1024 * 1024)) /dev/zero | tr '\0' '\n' >"$scratch/blank.mk"

echo "peak resident memory of oxle check --no-config FILE (/usr/bin/time)"
report "16 MiB of corpus Makefiles" "$scratch/Makefile"
report "5 MiB of blank lines" "$scratch/blank.mk"
