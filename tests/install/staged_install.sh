#!/usr/bin/env bash
# Installs into a temporary prefix and checks the desktop files with the real validators.
# usage: staged_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
export MAGICK_THREAD_LIMIT=1 # identify on one thread: the other tests have the cores
build=$1 source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
cmake --install "$build" --prefix "$prefix" >/dev/null
id=org.talvenor.talvenor
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
icon=$prefix/share/icons/hicolor/32x32/apps/$id.png
for f in "$prefix/bin/talvenor" "$desktop" "$metainfo" "$icon" "$prefix/share/man/man1/talvenor.1.gz"; do
    [ -f "$f" ] || fail "not installed: ${f#"$prefix"/}"
done

# Validators that have nothing to say.
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli: $out"
# AppStream before 1.0 (Debian 12's 0.16) does not know <developer> yet and says so; that
# remark alone is allowed.
known="^I: $id:[0-9]+: unknown-tag developer\$"
expected="✔ Validation was successful."
grep -Eq "$known" <<<"$out" && expected="✔ Validation was successful: infos: 1"
[ "$(grep -Ev "$known" <<<"$out" | grep -v '^$')" = "$expected" ] || fail "appstreamcli: $out"

# The entry points at what is installed, and at the window's own class.
grep -qx 'Exec=talvenor' "$desktop" || fail "Exec"
grep -qx "Icon=$id" "$desktop" || fail "Icon"
grep -qx 'StartupWMClass=talvenor' "$desktop" || fail "StartupWMClass"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "launchable"

# The theme icon: 32 by 32, a palette of at most 256 colours, the same picture as the window's.
read -r w h type colours < <(identify -format '%w %h %[png:IHDR.color-type-orig] %k\n' "$icon")
[ "$w" = 32 ] && [ "$h" = 32 ] || fail "icon is ${w}x${h}"
[ "$type" = 3 ] || fail "icon is not a palette PNG (colour type $type)"
[ "$colours" -le 256 ] || fail "icon has $colours colours"
cmp -s "$icon" "$source/data/icons/32.png" || fail "the theme icon differs from the window's"
for size in 64 128 256; do
    [ "$(identify -format '%w' "$prefix/share/icons/hicolor/${size}x$size/apps/$id.png")" = "$size" ] ||
        fail "${size}px icon"
done

# The manual page renders without warnings.
out=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/talvenor.1.gz" 2>&1 >/dev/null) || true
[ -z "$out" ] || fail "man: $out"
echo "staged install: ok"
