#!/usr/bin/env bash
# Times `oxle check` and `oxle fmt --check` over a corpus of Makefiles against `cat` of the same
# files (the I/O floor), and reports the peak memory of `oxle check`.
# Usage: bench/corpus.sh [corpus-dir]   (OXLE=path/to/oxle, RUNS=n to override)
# The corpus is $OXLE_CORPUS, else build/corpus; bench/build-corpus.sh builds it when it is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/corpus-location.sh"
oxle=${OXLE:-$here/build/release/oxle}
runs=${RUNS:-5}

[[ -x $oxle ]] || { echo "no oxle binary at $oxle (set OXLE=...)" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is missing (install the 'time' package)" >&2; exit 2; }

# The Makefiles by name, as discovery finds them (ignore files aside), for cat to read.
file_list=$(mktemp)
trap 'rm -f "$file_list"' EXIT
(cd "$corpus" && find . -type f \( -name GNUmakefile -o -name Makefile -o -name makefile -o -name '*.mk' \
    -o -name '*.make' \) -not -path '*/.*' -print0) >"$file_list"
count=$(tr -cd '\0' <"$file_list" | wc -c)

# Best (lowest) wall time of $runs runs of the command, in seconds.
best_of() {
    local best="" start end took
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s.%N)
        (cd "$corpus" && "$@" >/dev/null 2>&1) || true
        end=$(date +%s.%N)
        took=$(echo "$end - $start" | bc -l)
        if [[ -z $best ]] || (($(echo "$took < $best" | bc -l))); then best=$took; fi
    done
    printf '%.4f' "$best"
}

cat_files() { (cd "$corpus" && xargs -0 cat <"$file_list" >/dev/null); }
export -f cat_files
export file_list corpus

cat_files  # warm the page cache once, so every command reads from memory
floor=$(best_of bash -c cat_files)
check=$(best_of "$oxle" check --no-config .)
fmt_check=$(best_of "$oxle" fmt --check --no-config .)
peak_kb=$( (cd "$corpus" && /usr/bin/time -f '%M' "$oxle" check --no-config . >/dev/null 2>/tmp/corpus-time.$$) || true
    tail -n 1 /tmp/corpus-time.$$; rm -f /tmp/corpus-time.$$)

echo "corpus: $corpus ($count files), best of $runs runs, $(nproc) processors"
printf '%-28s %8ss\n' "cat (I/O floor)" "$floor"
printf '%-28s %8ss  %6.1fx cat\n' "oxle check --no-config" "$check" "$(echo "$check / $floor" | bc -l)"
printf '%-28s %8ss  %6.1fx cat\n' "oxle fmt --check --no-config" "$fmt_check" "$(echo "$fmt_check / $floor" | bc -l)"
echo "peak memory of oxle check: ${peak_kb} KiB"
