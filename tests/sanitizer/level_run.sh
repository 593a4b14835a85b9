#!/usr/bin/env bash
# One level under the sanitizer build of arena, with a match that ends while
# two grenades are in flight, a pulse burst is firing and select and shoot
# animations are playing, so whatever the plug-ins and the host still hold at
# the end is freed (or reported) at exit. Fails on any sanitizer report,
# leaks included; a level that arena refuses is skipped (exit 77).
# Usage: level_run.sh ARENA LEVEL PLUGIN_DIR
set -euo pipefail
arena=$1 level=$2 plugins=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Four players at the first spawn point. Ash throws grenades from 2.8 s (a
# fuse lasts 2.5 s; the last one, at 3.75 s, is still flying when the match
# ends even in a small room, where a grenade comes back off a wall into the
# others and bursts on them); Bex switches to pulse and fires a five-round burst that
# the end cuts short; Cy's shot and Dee's select start animations just before it.
cat >"$scratch/match.json" <<JSON
{"level": "$level", "multiplayer": 1, "duration": 4,
 "players": [
  {"name": "Ash", "spawn": 0, "timeline": [
    {"at": 0.1, "select": "weapon_quarnel"}, {"at": 0.2, "select": "select_quarnel"},
    {"at": 2.8, "fire": 2}]},
  {"name": "Bex", "spawn": 0, "timeline": [
    {"at": 0.1, "select": "weapon_quarnel"}, {"at": 0.2, "select": "select_quarnel"},
    {"at": 0.4, "select": "select_quarnel"}, {"at": 3.85, "fire": 1}]},
  {"name": "Cy", "spawn": 0, "timeline": [
    {"at": 0.1, "select": "weapon_crindle"}, {"at": 0.2, "select": "select_crindle"},
    {"at": 3.9, "fire": 1}]},
  {"name": "Dee", "spawn": 0, "timeline": [
    {"at": 0.1, "select": "weapon_midas"}, {"at": 3.85, "select": "select_midas"}]}]}
JSON

# Leak checking on, and a report ends the run with its own exit code.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:exitcode=86${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="exitcode=87${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
status=0
"$arena" run "$scratch/match.json" --plugins "$plugins" >"$scratch/out" 2>"$scratch/err" || status=$?

reports='ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: (Address|Undefined|Leak)'
if grep -q -E "$reports" "$scratch/err" "$scratch/out"; then
  cat "$scratch/err"
  echo "level_run: $level: the sanitizers reported the run above" >&2
  exit 1
fi
if [ "$status" -eq 2 ]; then
  echo "level_run: $level: arena refuses the level, nothing to run:"
  cat "$scratch/err"
  exit 77
fi
if [ "$status" -ne 0 ]; then
  cat "$scratch/err"
  echo "level_run: $level: arena ended with exit code $status" >&2
  exit 1
fi
# The run must have ended as described, or it did not test the ending.
thrown=$(grep -c 'corditefire' "$scratch/out" || true)
exploded=$(grep -c 'corditeexplode' "$scratch/out" || true)
if [ "$thrown" -le "$exploded" ] || ! grep -q 'pulsefire' "$scratch/out"; then
  cat "$scratch/out"
  echo "level_run: $level: the match did not end with a grenade in flight and a burst" >&2
  exit 1
fi
echo "level_run: $level: ended with $((thrown - exploded)) grenade(s) in flight, no report"
