#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, all in parallel, with a fixed seed.
# Usage: scripts/fuzz.sh [SECONDS]   (default 60 per target; JOBS=n limits the build)
# Exits non-zero if any target finds a crash, a leak, a broken contract rule,
# a slow input or runs out of memory. Logs and findings: build/fuzz-logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "fuzz.sh: SECONDS must be a whole number" >&2; exit 2; }

bash scripts/setup.sh fuzz
build=build/fuzz
logs=build/fuzz-logs
jobs=${JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
# The build is quiet unless it fails.
mkdir -p build
build_log=build/fuzz-build.log
if ! { cmake --preset fuzz && cmake --build "$build" -j"$jobs" --target fuzz_all; } \
    >"$build_log" 2>&1; then
  cat "$build_log"
  echo "fuzz.sh: the fuzz build failed (log above, also in $build_log)" >&2
  exit 1
fi

rm -rf "$logs"
mkdir -p "$logs"
declare -A pids=()
for bin in "$build"/fuzz/bin/fuzz_*; do
  target="$(basename "$bin")"
  target="${target#fuzz_}"
  # The committed seeds stay as they are; the run grows a copy.
  work="$logs/corpus-$target"
  mkdir -p "$work"
  [ -d "fuzz/corpus/$target" ] && cp -r "fuzz/corpus/$target/." "$work/"
  # Inputs that once found a fault run first, so a fixed fault stays fixed.
  [ -d "fuzz/regressions/$target" ] && cp -r "fuzz/regressions/$target/." "$work/"
  dict=()
  [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
  "$bin" "$work" "${dict[@]}" -seed=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$logs/$target-" \
    >"$logs/$target.log" 2>&1 &
  pids[$target]=$!
done

status=0
for target in $(printf '%s\n' "${!pids[@]}" | sort); do
  if wait "${pids[$target]}"; then
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$target.log" | grep -o '[0-9]*$' || true)"
    printf 'fuzz %-10s ok     %12s runs in %ss\n' "$target" "${runs:-?}" "$seconds"
  else
    status=1
    printf 'fuzz %-10s FOUND  see %s\n' "$target" "$logs/$target.log"
    grep -E -m3 'contract broken|ERROR: |runtime error|SUMMARY' "$logs/$target.log" | sed 's/^/    /' || true
    ls "$logs/$target-"* 2>/dev/null | sed 's/^/    input: /' || true
  fi
done
exit "$status"
