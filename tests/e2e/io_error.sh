#!/usr/bin/env bash
# The disk under the run's own Prime.txt fails, for real (power_cut_fs answers EIO). A read
# that fails is said as a read error, not as a file changed by another program, and the block
# is still written. A sync of the block that fails is a block that was not written: one line
# on stderr, status 1, and the file ends on its last prime. Run under on_display.sh: the box is
# read as a screen reader reads it.
. "$(dirname "$0")/lib.sh"
. "$here/power_cut_mount.sh"

# Reads fail mid-search.
mount_fs
start_app
win=$(wait_window '^Primes - ')
wait_primes
fs fail-reads
box=$(wait_window '^Talvenor$')
/usr/bin/python3 "$here/box_says.py" "Stopped early: Prime.txt could not be read (Input/output error)." ||
    fail "the box does not say that Prime.txt could not be read"
fs reads-ok
press_enter_in "$box"
wait_block
wmctrl -i -c "$win"
wait_exit
[ "$status" = 0 ] || fail "exit status $status after a read error"
# The primes below the candidate that got no verdict, then the block with their count.
"$CHECK_PRIME_FILE" --no-verdict-for-last Prime.txt ||
    fail "Prime.txt is not the primes and their block"
unmount_fs

# The block's sync fails.
mount_fs
start_app
win=$(wait_window '^Primes - ')
wait_primes
fs fail-syncs
close_and_answer "$win"
wait_exit
[ "$status" = 1 ] || fail "exit status $status after the block's sync failed"
grep -qxF "talvenor: the summary block was not written to Prime.txt in $mnt: Input/output error" \
    "$work/err" || fail "no line saying the block was not written"
grep -q '^\*/' Prime.txt && fail "the block is in Prime.txt though it could not be synced"
[ "$(tail -c 2 Prime.txt | od -An -c | tr -d ' ')" = '\r\n' ] || fail "a partial last line"
unmount_fs
echo "I/O errors: ok"
