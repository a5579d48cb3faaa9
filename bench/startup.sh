#!/usr/bin/env bash
# Start-up cost: `oxle --no-config check Makefile` on a Makefile of 9 lines against `/bin/true`,
# the two run in turn (A B A B ...) so that a busy machine slows both alike; prints the median wall
# time of each and the median of the pairwise ratios.
# Usage: bench/startup.sh   (OXLE=path/to/oxle, RUNS=n to override)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
oxle=${OXLE:-$here/build/release/oxle}
runs=${RUNS:-41}

[[ -x $oxle ]] || { echo "no oxle binary at $oxle (set OXLE=...)" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/Makefile" <<'EOF'
# A small project
CC ?= cc
CFLAGS := -O2 -Wall

.PHONY: all clean
all: hello
hello: hello.c
	$(CC) $(CFLAGS) -o $@ $<
clean: ; rm -f hello
EOF

# Wall time of one run of the command, in microseconds, read from bash's own clock (no process
# of its own to start) and kept in a variable rather than printed (no subshell).
took=0
time_run() {
    local start=${EPOCHREALTIME/./}
    "$@" >/dev/null 2>&1 || true
    took=$((${EPOCHREALTIME/./} - start))
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cd "$scratch"
"$oxle" --no-config check Makefile >/dev/null  # warm the page cache
: >oxle.times
: >true.times
: >ratios
for ((i = 0; i < runs; i++)); do
    time_run "$oxle" --no-config check Makefile
    echo "$took" >>oxle.times
    time_run /bin/true
    echo "$took" >>true.times
done
paste oxle.times true.times | awk '{ print $1 / $2 }' >ratios

echo "start-up, median of $runs runs in turn, $(nproc) processors"
printf '%-36s %8.2f ms\n' "/bin/true" "$(median <true.times | awk '{ print $1 / 1e3 }')"
printf '%-36s %8.2f ms\n' "oxle --no-config check Makefile" "$(median <oxle.times | awk '{ print $1 / 1e3 }')"
printf '%-36s %8.2fx\n' "ratio (median of pairs)" "$(median <ratios)"
