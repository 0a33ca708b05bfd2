#!/usr/bin/env bash
# A screen reader's session (run under on_display.sh): an AT-SPI client checks what it is
# told, presses Stop through its action and answers the summary alert.
. "$(dirname "$0")/lib.sh"
start_app
win=$(wait_window '^Primes - ')
/usr/bin/python3 "$here/screen_reader.py" || fail "the AT-SPI client"
wait_block
"$CHECK_PRIME_FILE" Prime.txt
wmctrl -i -c "$win"
wait_exit
[ "$status" = 0 ] || fail "exit status $status"
echo "screen reader: ok"
