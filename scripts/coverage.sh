#!/usr/bin/env bash
# Line and branch coverage of frame/ and plugins/ from the whole test suite.
# Usage: scripts/coverage.sh   (report: stdout and build/coverage/coverage.html)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test coverage
build=build/coverage
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

cmake --preset coverage >/dev/null
cmake --build --preset coverage -j"$jobs"
# Counts from an earlier run would add to this one.
find "$build" -name '*.gcda' -delete
ctest --preset coverage -j"$jobs" >"$build/ctest.log" 2>&1 || {
  tail -n 30 "$build/ctest.log"
  echo "coverage.sh: the test suite failed; figures below cover what ran" >&2
}
tail -n 3 "$build/ctest.log"

# Branches the compiler adds for exceptions and for code it proved dead are
# not the plug-ins' own decisions.
report=(gcovr --root . --object-directory "$build" --filter 'frame/' --filter 'plugins/'
        --exclude-throw-branches --exclude-unreachable-branches)
# Each plug-in's sources are compiled twice: into the core the unit tests link
# and into the .so the contract and host tests load. Lines count from both.
# Branches count from the cores only: gcov cannot tell an exception edge on a
# line that one copy never ran, so the .so copies would list those as missed.
modules='build/coverage/plugins/(quarnel|orvanta|zelphine|crindle)/CMakeFiles/[a-z]+\.dir$'
echo "=== lines (missing lines listed per file), every test"
"${report[@]}" --txt
echo "=== branches, unit tests"
"${report[@]}" --exclude-directories "$modules" --branches --txt
"${report[@]}" --html-details "$build/coverage.html" >/dev/null
echo "=== summary"
"${report[@]}" --print-summary --txt /dev/null | grep -E '^(lines|functions):'
"${report[@]}" --exclude-directories "$modules" --print-summary --txt /dev/null | grep '^branches:'
