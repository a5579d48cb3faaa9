# Sourced by the corpus benchmarks: sets `corpus` to the corpus directory (the first argument,
# else $OXLE_CORPUS, else build/corpus of the repository) and builds the corpus there when the
# directory is missing.
corpus=${1:-${OXLE_CORPUS:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/corpus}}
if [[ ! -d $corpus ]]; then
    echo "no corpus at $corpus; building it" >&2
    "$(dirname "${BASH_SOURCE[0]}")/build-corpus.sh" "$corpus"
fi
