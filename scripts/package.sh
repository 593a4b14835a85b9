#!/usr/bin/env bash
# Builds the release (x86_64) and i386 presets and packs each as a .tar.gz and
# a .deb named by version and architecture, in build/packages/.
# Usage: scripts/package.sh   (JOBS=n limits the builds)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
jobs=${JOBS:-$(nproc)}
mkdir -p build/packages
for preset in release i386; do
  log=build/packages/$preset-build.log
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j"$jobs" &&
         cpack --preset "$preset"; } >"$log" 2>&1; then
    cat "$log"
    echo "package.sh: $preset failed (log above, also in $log)" >&2
    exit 1
  fi
done
ls -l build/packages/*.tar.gz build/packages/*.deb
