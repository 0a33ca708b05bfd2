#!/usr/bin/env bash
# Native Wayland: weston nested in an X server of its own gives a compositor with a keyboard.
# The program searches there without dying until it has found 100000 primes (many thousands
# of frames), then Stop (through its accessible action, the one input that reaches a Wayland
# client from outside) ends it with a right file. Then the compositor is killed under a second
# search, which must still leave its block.
if [ -z "${TALVENOR_OWN_BUS:-}" ]; then
    DISPLAY_STATE= exec "$(dirname "$0")/on_display.sh" "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"
start_own_display nowm
start_weston x11
export WAYLAND_DISPLAY=$wayland_socket QT_QPA_PLATFORM=wayland

start_app
wait_for --while "$app" more_lines_than 100000 || {
    kill -0 "$app" 2>/dev/null || fail "the program died on Wayland"
    fail "fewer than 100000 lines in Prime.txt"
}
/usr/bin/python3 "$here/stop_through_atspi.py" || fail "Stop through AT-SPI"
wait_block
kill "$app"
wait_exit
grep -q 'fatal error\|connection broke' "$work/err" && fail "the Wayland connection broke"
"$CHECK_PRIME_FILE" Prime.txt

# The compositor dies mid-search: the block is still written, and the exit status is 1.
start_app 2
wait_primes
end_server "$server" KILL
expect_display_lost_ending "$work/err2"
echo "wayland: ok"
