#!/usr/bin/env bash
# A Wayland display that accepts the connection and hangs up at once, while the program opens
# it: one line naming it, exit status 1, and Prime.txt untouched; not a crash.
. "$(dirname "$0")/lib.sh"
[ -e "$QT_PLATFORM_PLUGINS/libqwayland-generic.so" ] || {
    echo "SKIP: Qt's Wayland platform plugin is not installed in $QT_PLATFORM_PLUGINS"
    exit 77
}
server=
stop_server() {
    [ -n "$server" ] && { exec 8>&-; wait "$server" 2>/dev/null; }
}
cleanup_more=stop_server
socket=wl-hangs-up
# Its standard input is a pipe of ours, so that it ends with the test, whatever ends it.
exec 8> >(exec python3 "$here/hangup_server.py" "$XDG_RUNTIME_DIR/$socket" >"$work/server.out")
server=$!
wait_for --while "$server" grep -qx ready "$work/server.out" || fail "the server did not start"

echo 'not the program' >Prime.txt
unset DISPLAY
QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=$socket start_app
wait_exit
[ "$status" = 1 ] || fail "exit status $status"
said=$(cat "$work/err")
[ "$said" = "talvenor: cannot open the display: the Wayland display '$socket' (WAYLAND_DISPLAY) cannot be reached" ] ||
    fail "stderr: $said"
[ "$(cat Prime.txt)" = 'not the program' ] || fail "Prime.txt changed"
echo "display hangs up: ok"
