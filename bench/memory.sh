#!/usr/bin/env bash
# Peak resident memory of `oxle check --no-config FILE` on large inputs: 16 MiB of real
# Makefiles (the corpus files concatenated in path order, cut at a line end), 5 MiB of blank
# lines, and chains of 30,000 and 300,000 simple assignments each one word longer than the one
# before ('V1 := x', 'V2 := $(V1) x', ...), whose values the evaluation keeps only up to its
# bound; each figure is also given per input byte and per line, and for the chains the growth
# of the peak against the growth of the input (each doubling of the input may cost at most 2.2x).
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
    local bytes lines
    bytes=$(stat -c %s "$2")
    lines=$(wc -l <"$2")
    peak=$(peak_bytes "$2")
    printf '%-32s %10d bytes %9d lines  peak %6.1f MiB  %7.1f bytes/byte  %8.1f bytes/line\n' "$1" "$bytes" \
        "$lines" "$(echo "$peak / 1048576" | bc -l)" "$(echo "$peak / $bytes" | bc -l)" \
        "$(echo "$peak / $lines" | bc -l)"
}

# 'V1 := x', then 'Vi := $(Vi-1) x' up to line N.
growing_chain() {
    awk -v n="$1" 'BEGIN { print "V1 := x"; for (i = 2; i <= n; i++) printf "V%d := $(V%d) x\n", i, i - 1 }'
}

concatenated_corpus $((16 * 1024 * 1024)) >"$scratch/Makefile"
head -c $((5 * 1024 * 1024)) /dev/zero | tr '\0' '\n' >"$scratch/blank.mk"
growing_chain 30000 >"$scratch/chain-30000.mk"
growing_chain 300000 >"$scratch/chain-300000.mk"

echo "peak resident memory of oxle check --no-config FILE (/usr/bin/time)"
report "16 MiB of corpus Makefiles" "$scratch/Makefile"
report "5 MiB of blank lines" "$scratch/blank.mk"
report "30,000 chained := lines" "$scratch/chain-30000.mk"
small_peak=$peak
report "300,000 chained := lines" "$scratch/chain-300000.mk"
# Ten times the input is log2(10) doublings: at most 2.2^3.32, about 13.7 times the peak.
printf 'chains: peak grew %.2fx for 10x the lines (at most %.1fx)\n' "$(echo "$peak / $small_peak" | bc -l)" \
    "$(echo "e(l(2.2) * l(10) / l(2))" | bc -l)"
