#!/usr/bin/env bash
# Builds the benchmark suite (RelWithDebInfo, in build/bench) and runs every
# benchmark program in turn. Each figure is timed beside its reference in the
# same process; at the end the medians of all programs are printed as one
# table of ratios (ours / reference), with the core count and LP_NUM_THREADS.
# Extra arguments go to every program (e.g. --benchmark_filter=mip).
set -eu
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=build/bench
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null

log=$(mktemp)
trap 'rm -f "$log"' EXIT
cd "$build/bin"
for program in ./*_bench; do
  echo "=== ${program#./} ==="
  "$program" "$@" | tee -a "$log"
done

echo
echo "=== all ratios (median of 5 repetitions; above 1: ours is slower) ==="
echo "machine: $(nproc) cores, LP_NUM_THREADS ${LP_NUM_THREADS:-unset (llvmpipe: one thread per core)}"
echo "| figure | per | ours | reference | reference time | ratio |"
echo "|---|---|---|---|---|---|"
grep -E '^\| [a-z_]+(/[a-z0-9_]+)? \|' "$log" | grep -v '^| figure ' || true
