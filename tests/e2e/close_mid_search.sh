#!/usr/bin/env bash
# Closing the window through the window manager mid-search: the box still comes, alone.
. "$(dirname "$0")/lib.sh"
start_app
win=$(wait_window '^Primes - ')
wait_primes
wmctrl -i -c "$win"
box=$(wait_window '^Talvenor$')
[ -n "$(visible_windows '^Primes - ')" ] && fail "the window is still shown"
press_enter_in "$box"
wait_exit
[ "$status" = 0 ] || fail "exit status $status"
"$CHECK_PRIME_FILE" Prime.txt
echo "close mid-search: ok"
