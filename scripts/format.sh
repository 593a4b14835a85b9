#!/usr/bin/env bash
# Formats the project's C and C++ files with clang-format and the project's
# .clang-format; with --check, changes nothing and lists the files that differ.
# Build trees and anything third-party (a third_party/ folder) are not ours.
# Usage: scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "format.sh: unknown argument '$1'" >&2; exit 2 ;;
esac
command -v clang-format >/dev/null || {
  echo "format.sh: clang-format is missing (bash scripts/setup.sh test installs it)" >&2
  exit 2
}

patterns=('*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- "${patterns[@]}" |
    grep -v -E '(^|/)(build|third_party)/')
else
  mapfile -t files < <(find . \( -path ./build -o -name third_party \) -prune -o -type f \
    \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print |
    sed 's|^\./||' | sort)
fi
[ ${#files[@]} -gt 0 ] || { echo "format.sh: no source files found" >&2; exit 2; }

if [ "$check" -eq 0 ]; then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi
mapfile -t unformatted < <(printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P 4 sh -c '
  for f; do clang-format --style=file --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done
' check | sort)
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "format.sh: ${#unformatted[@]} of ${#files[@]} files differ from .clang-format" \
    "(bash scripts/format.sh formats them):"
  printf '    %s\n' "${unformatted[@]}"
  exit 1
fi
echo "format.sh: ${#files[@]} files formatted as .clang-format says"
