#!/usr/bin/env bash
# A power cut after the program said it was done loses nothing of it, and one in the middle of
# a search leaves the seeds it started from. Prime.txt lives on power_cut_fs, which keeps in
# memory what was written and, on "cut", forgets all that no fsync covered (file data, and
# names no fsync of their directory covered), as the page cache is lost. The program is killed
# first: a power cut ends it too. Run under on_display.sh: Stop is clicked where AT-SPI says.
. "$(dirname "$0")/lib.sh"
. "$here/power_cut_mount.sh"

# Closed mid-search, the box answered, status 0: then the power goes.
mount_fs
old_run
start_app
win=$(wait_window '^Primes - ')
wait_primes
close_and_answer "$win"
wait_exit
[ "$status" = 0 ] || fail "exit status $status after a close"
fs cut
"$CHECK_PRIME_FILE" Prime.txt || fail "after a close, status 0 and a power cut"
unmount_fs

# Stopped, the box answered, the window left idle: then the power goes.
mount_fs
start_app
win=$(wait_window '^Primes - ')
wait_primes
read -r bx by bw bh < <(/usr/bin/python3 "$here/accessible_extents.py" PUSH_BUTTON 'Stop !') ||
    fail "AT-SPI: no Stop button"
xdotool mousemove --sync $((bx + bw / 2)) $((by + bh / 2)) click 1
press_enter_in "$(wait_window '^Talvenor$')"
wait_block
wait_for in_event_loop || fail "the window never went back to waiting for events after Stop"
kill -9 "$app"
wait_exit
fs cut
"$CHECK_PRIME_FILE" Prime.txt || fail "after Stop, the box answered and a power cut"
unmount_fs

# In the middle of a search, with and without the file of an earlier run: the seeds, whole.
for before in none old_run; do
    mount_fs
    [ "$before" = none ] || "$before"
    start_app
    wait_window '^Primes - ' >/dev/null
    wait_lines 500
    kill -9 "$app"
    wait_exit
    fs cut
    [ -f Prime.txt ] || fail "no Prime.txt after a power cut mid-search ($before before)"
    printf ' 2\r\n 3\r\n 5\r\n' | cmp -s - Prime.txt ||
        fail "after a power cut mid-search ($before before): $(od -c Prime.txt | head -5)"
    unmount_fs
done
echo "power cut: ok"
