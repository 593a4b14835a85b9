#!/usr/bin/env bash
# Installs the build into a scratch prefix and uses it as an operator would:
# the installed arena names the release and loads the installed plug-ins,
# found beside itself, and plays the installed demo with its frame lists.
# Usage: install_test.sh BUILD_DIR VERSION PLUGIN...
set -euo pipefail
build=$1 version=$2
shift 2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; fail "install failed"; }
rm -f "$prefix.log"
share=$prefix/share/weapon_plugins
for f in bin/arena share/weapon_plugins/editor/weapons.fgd share/weapon_plugins/editor/weapons.def \
         share/weapon_plugins/demo.json share/weapon_plugins/models/quarnel.mdl.frames; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -n "$(ls "$share/editor/icons"/*.png 2>/dev/null)" ] || fail "no icon is installed"

# Run from a folder that is neither the build nor the source tree.
cd /
[ "$("$prefix/bin/arena" --version)" = "arena $version (host interface 744)" ] ||
  fail "arena --version says '$("$prefix/bin/arena" --version)'"
inspect=$("$prefix/bin/arena" inspect) || fail "arena inspect of the installed plug-ins failed"
[ "$(head -n 1 <<<"$inspect")" = "arena $version (host interface 744)" ] || fail "inspect names no release"
for plugin in "$@"; do
  grep -q -F "$plugin.so ($prefix/lib/weapon_plugins/plugins/$plugin.so)" <<<"$inspect" ||
    fail "arena inspect did not load the installed $plugin.so:"$'\n'"$inspect"
done
[ "$(grep -c '^  version 744, dll_Load answered 744$' <<<"$inspect")" -eq $# ] ||
  fail "not every installed library answered 744"
# The installed frame lists: a demo run with none would warn of each view model.
"$prefix/bin/arena" run "$share/demo.json" >"$prefix/demo.log" || fail "the installed demo did not run"
if grep -q 'has no frame list' "$prefix/demo.log"; then fail "the installed frame lists were not found"; fi
echo "install_test: installed in $prefix; arena $version loads the $# installed plug-ins"
