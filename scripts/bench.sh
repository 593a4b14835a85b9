#!/usr/bin/env bash
# Builds the benchmarks in release mode (preset `bench`) and prints one table of
# every figure: the plug-ins against both their floors (the bare host calls, and
# the same calls with the same argument values), allocations per call, the
# worst server tick, traces per second against brush count, arena's speed and
# its cost for crowds of items.
# Usage: scripts/bench.sh [extra benchmark flags]   (JOBS=n limits the build)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh bench
jobs=${JOBS:-$(nproc)}
build=build/bench
results=$build/results

cmake --preset bench >/dev/null
benches=()
for source in bench/*_bench.cpp; do benches+=("$(basename "$source" .cpp)"); done
cmake --build --preset bench -j"$jobs" --target "${benches[@]}" bench_table >/dev/null

rm -rf "$results"
mkdir -p "$results"
for b in "${benches[@]}"; do
  echo "running $b (output in $results/$b.log) ..." >&2
  "$build/bench/$b" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/$b.json" --benchmark_out_format=json "$@" >"$results/$b.log" 2>&1
done
"$build/bench/bench_table" "$results"/*.json
