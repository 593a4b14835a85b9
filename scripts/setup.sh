#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages.
# Usage: scripts/setup.sh [build|test|bench|fuzz|coverage]...  (default: build)
set -euo pipefail

declare -A wanted=()
add() { for p in "$@"; do wanted[$p]=1; done; }
add cmake make g++ binutils googletest libgtest-dev libgmock-dev nlohmann-json3-dev libstb-dev librecast-dev \
  zlib1g-dev
for need in "${@:-build}"; do
  case "$need" in
    build) ;;
    # i386 builds want 32-bit zlib; the replay page is tested in chromium, driven from node.
    test) add g++-multilib clang-format lib32z1-dev chromium nodejs parallel ;;
    bench) add libbenchmark-dev ;;
    fuzz) add clang libclang-rt-14-dev ;;
    coverage) add gcovr ;;
    *) echo "setup.sh: unknown need '$need'" >&2; exit 2 ;;
  esac
done

# npm comes with some builds of nodejs and is Debian's own package beside others.
if [ -n "${wanted[nodejs]:-}" ] && ! command -v npm >/dev/null; then add npm; fi

missing=()
for p in "${!wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort)
if [ "$(id -u)" -eq 0 ]; then
  echo "setup.sh: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "setup.sh: these Debian packages are missing: ${missing[*]}" >&2
  echo "setup.sh: install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
