#!/usr/bin/env bash
# The X server dies mid-search: the block is still written, whole, and the program says why
# and ends with 1. On a display of its own, which the test kills.
. "$(dirname "$0")/lib.sh"
"$here/display.sh" start "$work/display.env"
stop_display() { "$here/display.sh" stop "$work/display.env"; }
cleanup_more=stop_display
. "$work/display.env"
export DISPLAY
start_app
wait_window '^Primes - ' >/dev/null
sleep 0.5
kill -9 "$XVFB_PID"
expect_display_lost_ending "$work/err"
echo "display lost: ok"
