#!/usr/bin/env bash
# A second start in the same directory refuses and leaves the first search alone; a killed
# first search does not block the next start.
. "$(dirname "$0")/lib.sh"
start_app 1
first=$app
win=$(wait_window '^Primes - ')

start_app 2
second=$app
press_enter_in "$(wait_window '^Talvenor$')"
wait_exit "$second"
[ "$status" = 1 ] || fail "the second instance exited with $status"
grep -qxF "talvenor: Prime.txt in $work is in use by another search of yours." "$work/err2" ||
    fail "stderr of the second: $(cat "$work/err2")"
kill -0 "$first" || fail "the first search died"

app=$first
close_and_answer "$win"
wait_exit
[ "$status" = 0 ] || fail "the first instance exited with $status"
"$CHECK_PRIME_FILE" Prime.txt

# SIGKILL leaves no block, and no lock behind.
start_app 3
wait_window '^Primes - ' >/dev/null
kill -9 "$app"
wait_exit
start_app 4
win=$(wait_window '^Primes - ')
close_and_answer "$win"
wait_exit
[ "$status" = 0 ] || fail "the start after a killed one exited with $status"
"$CHECK_PRIME_FILE" Prime.txt
echo "two instances: ok"
