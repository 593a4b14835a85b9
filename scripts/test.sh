#!/usr/bin/env bash
# Every test: the format check, the x86_64 build, the sanitizer build (which
# also runs arena on every level and a minute of soak under the sanitizers),
# the i386 build, then each fuzzer for a bounded time with a fixed seed.
# Builds are quiet: their full output is printed only when they fail, so what
# this prints is test results. Logs: build/test-logs/.
# Usage: scripts/test.sh   (JOBS=n limits the builds; FUZZ_SECONDS=n per fuzzer, default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test fuzz
jobs=${JOBS:-$(nproc)}
logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
passed=0 failed=0 skipped=0

echo "=== format"
if bash scripts/format.sh --check >"$logs/format.log" 2>&1; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
fi
cat "$logs/format.log"

# ctest's log: "N tests failed out of M", and the skipped ones among those
# that did not run (GTEST_SKIP, a skip return code, a disabled test).
ctest_counts() {
  local log=$1 total bad skip
  total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -n 1)
  bad=$(sed -n 's/.* \([0-9]*\) tests failed out of [0-9]*$/\1/p' "$log" | tail -n 1)
  skip=$(awk '/^The following tests did not run:/ {on = 1; next}
              on && !/^\t/ {on = 0}
              on && /\((Skipped|Disabled)\)$/ {n++}
              END {print n + 0}' "$log")
  if [ -z "$total" ]; then
    echo "0 1 0"  # no summary: ctest found no tests or did not finish
  else
    echo "$((total - bad - skip)) $bad $skip"
  fi
}

for preset in release asan i386; do
  echo "=== $preset"
  build_log="$logs/$preset-build.log"
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j"$jobs"; } \
      >"$build_log" 2>&1; then
    cat "$build_log"
    echo "$preset: the build failed (log above, also in $build_log)"
    failed=$((failed + 1))
    continue
  fi
  test_log="$logs/$preset-ctest.log"
  ctest --preset "$preset" -j"$jobs" >"$test_log" 2>&1 || true
  read -r p f s < <(ctest_counts "$test_log")
  passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
  echo "$preset: $p passed, $f failed, $s skipped (log: $test_log)"
  awk '/^The following tests (did not run|FAILED):/ {on = 1; print; next}
       on && /^\t/ {print; next} {on = 0}' "$test_log"
  if [ "$f" -gt 0 ]; then
    echo "--- the failed tests again, with their output"
    ctest --preset "$preset" --rerun-failed --output-on-failure 2>&1 | grep -v '^ *Start ' || true
  fi
done

echo "=== fuzz"
fuzz_log="$logs/fuzz.log"
fuzz_status=0
bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}" >"$fuzz_log" 2>&1 || fuzz_status=1
cat "$fuzz_log"
ok=$(grep -c '^fuzz .* ok ' "$fuzz_log" || true)
found=$(grep -c '^fuzz .* FOUND ' "$fuzz_log" || true)
passed=$((passed + ok)) failed=$((failed + found))
# fuzz.sh failing without naming a target (its build, say) still fails the run.
[ "$fuzz_status" -ne 0 ] && [ "$found" -eq 0 ] && failed=$((failed + 1))

echo "tests: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
