#!/usr/bin/env bash
# Line and branch coverage of frame/ and plugins/ from the whole test suite.
# Usage: scripts/coverage.sh   (report: stdout and build/coverage/coverage.html; JOBS=n limits the build)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test coverage
build=build/coverage
jobs=${JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
# gcovr tries each output path by creating and removing it, so every output it
# is given is a file of ours: the summaries' reports go to a scratch folder,
# never to a device. The check at exit says so if /dev/null was harmed anyway.
scratch=$(mktemp -d)
finish() {
  rm -rf "$scratch"
  if [ ! -c /dev/null ]; then
    echo "coverage.sh: WARNING: /dev/null IS NO LONGER A CHARACTER DEVICE" >&2
    echo "coverage.sh: as root, restore it: rm -f /dev/null; mknod -m 666 /dev/null c 1 3" >&2
    exit 1
  fi
}
trap finish EXIT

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
# A plug-in's module target is named as its folder: plugins/NAME/CMakeFiles/NAME.dir.
modules='build/coverage/plugins/([^/]+)/CMakeFiles/\1\.dir$'
echo "=== lines (missing lines listed per file), every test"
"${report[@]}" --txt
echo "=== branches, unit tests"
"${report[@]}" --exclude-directories "$modules" --branches --txt
"${report[@]}" --html-details "$build/coverage.html" >/dev/null
echo "=== summary"
"${report[@]}" --print-summary --txt "$scratch/lines.txt" | grep -E '^(lines|functions):'
"${report[@]}" --exclude-directories "$modules" --print-summary --txt "$scratch/branches.txt" |
  grep '^branches:'
