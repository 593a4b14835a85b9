#!/usr/bin/env bash
# How well arena batch uses the machine: the same matches with one job and with
# one per core, their wall times, the speed-up against the core count, and a
# check that both give the same report.
# Usage: scripts/bench_batch.sh [MATCHES] [MINUTES]   (defaults 150 and 5)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh build
matches=${1:-150}
minutes=${2:-5}
cores=$(nproc)
cmake --preset release >/dev/null
cmake --build --preset release -j"$cores" --target arena >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

seconds() {  # wall seconds of one batch with $1 jobs
  local start end
  start=$(date +%s.%N)
  build/release/arena batch assets/demo.map --matches "$matches" --minutes "$minutes" \
    --jobs "$1" --report "$out/jobs$1" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

one=$(seconds 1)
all=$(seconds "$cores")
diff -r "$out/jobs1" "$out/jobs$cores" >/dev/null || { echo "bench_batch: the reports differ" >&2; exit 1; }
awk -v n="$matches" -v m="$minutes" -v one="$one" -v all="$all" -v cores="$cores" 'BEGIN {
  printf "batch/demo: %d matches of %s min: 1 job %.2f s, %d jobs %.2f s: speed-up %.1f = %.2f x cores (goal >= 0.8)\n",
    n, m, one, cores, all, one / all, one / all / cores }'
