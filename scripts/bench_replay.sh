#!/usr/bin/env bash
# Measures the replay page in Debian's chromium: its size for a ten-minute,
# sixteen-player match on a level of 1,027 brushes, the time until it is ready,
# and its frame rate while playing at 1x. Results in build/replay-bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh build test
cmake --preset release >/dev/null
cmake --build --preset release -j"${JOBS:-$(nproc)}" --target arena >/dev/null
node_dir=build/release/replay_node
mkdir -p "$node_dir"
cp tests/replay/package.json tests/replay/package-lock.json "$node_dir"/
npm ci --no-audit --no-fund --loglevel=error --prefix "$node_dir" >/dev/null
REPLAY_NODE_MODULES="$node_dir/node_modules" node bench/replay/page_bench.mjs build/release/arena build/replay-bench
