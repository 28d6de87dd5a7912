#!/usr/bin/env bash
# Builds the benchmark suite (RelWithDebInfo, in build/bench) and runs every
# benchmark program in turn. Each figure is timed beside its reference in the
# same process; at the end the medians of all programs are printed as one
# table of ratios (ours / reference), with the machine (core count, CPU model,
# hypervisor) and LP_NUM_THREADS.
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
# The machine, named from this run: the first "model name" of /proc/cpuinfo
# and lscpu's "Hypervisor vendor" (where lscpu names none, the cpu flag).
cpu=$(grep -m1 '^model name' /proc/cpuinfo 2>/dev/null | sed 's/^[^:]*: *//')
hypervisor=$( (lscpu 2>/dev/null || true) | sed -n 's/^Hypervisor vendor: *//p')
if [ -n "$hypervisor" ]; then
  hypervisor="hypervisor $hypervisor"
elif grep -qw hypervisor /proc/cpuinfo 2>/dev/null; then
  hypervisor="hypervisor (vendor unknown)"
else
  hypervisor="no hypervisor"
fi
echo "machine: $(nproc) cores, ${cpu:-CPU model unknown}, $hypervisor," \
  "LP_NUM_THREADS ${LP_NUM_THREADS:-unset (llvmpipe: one thread per core)}"
echo "| figure | per | ours | reference | reference time | ratio |"
echo "|---|---|---|---|---|---|"
grep -E '^\| [a-z_]+(/[a-z0-9_]+)? \|' "$log" | grep -v '^| figure ' || true
