#!/usr/bin/env bash
# Native Wayland: weston nested in an X server of its own gives a compositor with a keyboard.
# The program searches there for 20 s without dying, then Stop (through its accessible
# action, the one input that reaches a Wayland client from outside) ends it with a right file.
# Then the compositor is killed under a second search, which must still leave its block.
. "$(dirname "$0")/lib.sh"
"$here/display.sh" start "$work/display.env" nowm
weston=
stop_displays() {
    [ -n "$weston" ] && kill "$weston" 2>/dev/null
    "$here/display.sh" stop "$work/display.env"
}
cleanup_more=stop_displays
. "$work/display.env"
export DISPLAY
weston --backend=x11-backend.so --socket=wayland-talvenor --idle-time=0 \
    >"$work/weston.log" 2>&1 &
weston=$!
wait_for --while "$weston" test -S "$XDG_RUNTIME_DIR/wayland-talvenor" ||
    fail "weston did not start: $(cat "$work/weston.log")"

export WAYLAND_DISPLAY=wayland-talvenor QT_QPA_PLATFORM=wayland
cat >"$work/session.sh" <<'INNER'
set -euo pipefail
"$TALVENOR" >"$WORK/out" 2>"$WORK/err" &
app=$!
trap 'kill "$app" 2>/dev/null || true' EXIT
sleep 20
kill -0 "$app" || { echo "FAIL: the program died on Wayland" >&2; exit 1; }
/usr/bin/python3 "$HERE/stop_through_atspi.py"
for _ in $(seq 100); do grep -q '^\*/' Prime.txt 2>/dev/null && break; sleep 0.05; done
kill "$app"
wait "$app" || true
INNER
DISPLAY_STATE= WORK=$work HERE=$here "$here/on_display.sh" bash "$work/session.sh" || fail "the Wayland session"
grep -q 'fatal error\|connection broke' "$work/err" && fail "the Wayland connection broke"
"$CHECK_PRIME_FILE" Prime.txt

# The compositor dies mid-search: the block is still written, and the exit status is 1.
start_app 2
wait_primes
kill -9 "$weston"
expect_display_lost_ending "$work/err2"
echo "wayland: ok"
