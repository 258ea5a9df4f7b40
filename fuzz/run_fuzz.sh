#!/usr/bin/env bash
# Runs one fuzz target over its seeds and then a fixed number of fresh
# inputs from a fixed seed, so that the same build always tries the same
# inputs; new inputs go to a scratch folder, never into the seeds.
#   run_fuzz.sh TARGET RUNS SEED_DIR... [-- FUZZER_OPTION...]
set -euo pipefail
target=$1
runs=$2
shift 2
seeds=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do seeds+=("$1"); shift; done
[ "${1:-}" = -- ] && shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
# Allocations are limited to the largest picture plus room: a reader that
# allocates for a size a file only claims fails here.
exec "$target" -seed=1 -runs="$runs" -timeout=10 -rss_limit_mb=2048 \
  -malloc_limit_mb=320 -max_len=262144 -print_final_stats=1 "$@" "$scratch" "${seeds[@]}"
