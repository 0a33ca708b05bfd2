#!/usr/bin/env bash
# What Qt prints while the display is being opened is held, then printed as it came: after a
# normal start, and before a crash that comes while the display is being opened, which then
# goes on as it would.
. "$(dirname "$0")/lib.sh"
ulimit -c 0 # the planted crash leaves no core file
# Qt's first line, before any plugin is loaded, and the X11 plugin's loading.
first='^qt.core.plugin.factoryloader: checking directory path ".*/platforms" \.\.\.$'
xcb='libqxcb\.so'

QT_DEBUG_PLUGINS=1 start_app 1
win=$(wait_window '^Primes - ')
close_and_answer "$win"
wait_exit
[ "$status" = 0 ] || fail "exit status $status"
head -n 1 "$work/err1" | grep -q "$first" || fail "the first line held is not the first printed"
grep -q "$xcb" "$work/err1" || fail "nothing of the X11 plugin's loading"
"$CHECK_PRIME_FILE" Prime.txt

rm -f Prime.txt
QT_DEBUG_PLUGINS=1 LD_PRELOAD=$CRASH_IN_XCB_CONNECT start_app 2
wait_exit
[ "$status" = 139 ] || fail "the planted crash: exit status $status, not SIGSEGV's"
head -n 1 "$work/err2" | grep -q "$first" || fail "the planted crash: the first line held is missing"
grep -q "$xcb" "$work/err2" || fail "the planted crash: nothing of the X11 plugin's loading"
[ "$(tail -n 1 "$work/err2")" = 'a crash planted in xcb_connect' ] ||
    fail "the planted crash: the last line held is not the last printed"
[ ! -e Prime.txt ] || fail "a Prime.txt without a display"
echo "held output: ok"
