#!/usr/bin/env bash
# Options answer without a display and leave Prime.txt alone, byte for byte.
. "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY
printf ' 2\r\n 3\r\n 5\r\n 7 \r\nnot the run'"'"'s\r\n' >Prime.txt
before=$(md5sum Prime.txt)

# usage: run EXPECTED_STATUS ARGS...; leaves out and err
run() {
    local expected=$1
    shift
    status=0
    timeout 20 "$TALVENOR" "$@" >"$work/out" 2>"$work/err" || status=$?
    [ "$status" = "$expected" ] || fail "talvenor $*: exit status $status"
    [ "$(md5sum Prime.txt)" = "$before" ] || fail "talvenor $* changed Prime.txt"
}

for option in --help -h; do
    run 0 "$option"
    grep -q -- '--version' "$work/out" || fail "$option: $(cat "$work/out")"
    grep -q '^Usage: talvenor \[options\]$' "$work/out" || fail "$option: $(cat "$work/out")"
    grep -q -- '-platform' "$work/out" && fail "$option lists Qt's own options"
done
for option in --version -v; do
    run 0 "$option"
    [ "$(cat "$work/out")" = "talvenor 1.00" ] || fail "$option: $(cat "$work/out")"
done
run 2 --bogus
grep -q "'bogus'" "$work/err" || fail "--bogus: $(cat "$work/err")"
run 2 some-file
grep -q "'some-file'" "$work/err" || fail "argument: $(cat "$work/err")"
# Qt's own options are known, so only --help answers here.
run 0 -platform offscreen --help
echo "command line: ok"
