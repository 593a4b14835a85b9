#!/usr/bin/env bash
# Builds and runs every test: x86_64, the sanitizer build and i386, then each
# fuzzer for a bounded time with a fixed seed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test fuzz
jobs=$(nproc)
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT

for preset in release asan i386; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs" | tee -a "$summary"
done

echo "=== fuzz ==="
fuzz_status=0
bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}" | tee -a "$summary" || fuzz_status=1

# One closing line over everything that ran.
passed=0 failed=0
while read -r total bad; do
  passed=$((passed + total - bad)) failed=$((failed + bad))
done < <(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2 \1/p' "$summary")
passed=$((passed + $(grep -c '^fuzz .* ok ' "$summary" || true)))
failed=$((failed + $(grep -c '^fuzz .* FOUND ' "$summary" || true)))
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$fuzz_status" -eq 0 ]
