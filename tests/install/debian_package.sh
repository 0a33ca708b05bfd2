#!/usr/bin/env bash
# Builds the .deb with CPack and checks what is in it; lintian must find no error.
# usage: debian_package.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/talvenor_1.00_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$out/contents"
cat "$out/contents"
for f in usr/bin/talvenor usr/share/applications/org.talvenor.talvenor.desktop \
    usr/share/metainfo/org.talvenor.talvenor.metainfo.xml \
    usr/share/icons/hicolor/32x32/apps/org.talvenor.talvenor.png \
    usr/share/man/man1/talvenor.1.gz usr/share/doc/talvenor/copyright \
    usr/share/doc/talvenor/changelog.gz; do
    grep -qx "$f" "$out/contents" || fail "missing from the package: $f"
done
grep -E '\.(a|h)$' "$out/contents" && fail "libraries or headers in the package"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libc6; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ -n "$(dpkg-deb -f "$deb" Description | sed -n 2p)" ] || fail "no long description"

dpkg-deb -x "$deb" "$out/root"
file "$out/root/usr/bin/talvenor" | grep -q ', stripped' || fail "the binary is not stripped"
# The packaged program runs, and answers without a display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$out/root/usr/bin/talvenor" --version) ||
    fail "the packaged program does not run"
[ "$version" = "talvenor 1.00" ] || fail "--version: $version"
zcat "$out/root/usr/share/man/man1/talvenor.1.gz" | grep -q 'Talvenor 1.00' || fail "man page version"

# Every tag shown, and lintian's own errors kept: exit status 2 is an error-level tag, any other
# failure is lintian not having checked at all. Its temporary files go under the test's own.
status=0
mkdir "$out/tmp"
TMPDIR=$out/tmp lintian -I --tag-display-limit 0 --fail-on error "$deb" >"$out/lintian" 2>"$out/lintian.stderr" ||
    status=$?
cat "$out/lintian" "$out/lintian.stderr"
case $status in
0) ;;
2) fail "lintian found errors" ;;
*) fail "lintian did not run (exit status $status)" ;;
esac
# The binary is built hardened and stripped as Debian's own are.
if grep -E 'hardening|binary-has-unneeded-section' "$out/lintian"; then
    fail "lintian: hardening or stripping"
fi
dpkg-deb -f "$deb" Recommends | grep -q qt6-wayland || fail "no Recommends: qt6-wayland"
echo "debian package: ok"
