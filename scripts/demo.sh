#!/usr/bin/env bash
# Builds the release tree and plays the demo match in arena: the event log and
# the summary on stdout, the picture in build/demo.svg (copied to docs/demo.svg
# for the README), the replay page in build/demo.html.
# Usage: scripts/demo.sh [--update-golden]
#   --update-golden  also rewrite tests/host/golden/demo.log from this run
set -euo pipefail
cd "$(dirname "$0")/.."

update_golden=0
for arg in "$@"; do
  case "$arg" in
    --update-golden) update_golden=1 ;;
    *) echo "demo.sh: unknown argument '$arg'" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh build
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target arena >/dev/null

./build/release/arena run assets/demo.json --svg build/demo.svg --html build/demo.html
mkdir -p docs
cp build/demo.svg docs/demo.svg
echo "picture: build/demo.svg (and docs/demo.svg)"
echo "replay: build/demo.html (open it in a browser; it needs nothing beside it)"

if [ "$update_golden" -eq 1 ]; then
  ./build/release/arena run assets/demo.json > tests/host/golden/demo.log
  echo "golden log refreshed: tests/host/golden/demo.log"
fi
