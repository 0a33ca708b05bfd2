#!/usr/bin/env bash
# On a file system whose clock ticks once a second (ext4 with 128-byte inodes), a same-length
# edit of a divisor, with the file's time put back, leaves nothing for size and time to see.
# The run still finds it: it stops, records no number the old divisor divides, and says that
# the block was not written. Needs root and a loop device; skipped (77) where there are none.
. "$(dirname "$0")/lib.sh"
skip() {
    echo "SKIP: $*"
    exit 77
}
[ "$(id -u)" = 0 ] || skip "mounting a file system needs root"
truncate -s 16M "$work/ext4.img"
mkfs.ext4 -q -F -I 128 "$work/ext4.img" 2>"$work/err.mkfs" || fail "mkfs.ext4 failed"
mkdir "$work/mnt"
mount -o loop,nodev,nosuid "$work/ext4.img" "$work/mnt" 2>"$work/mount.log" ||
    skip "no loop device can be mounted here: $(cat "$work/mount.log")"
unmount() { umount "$work/mnt" 2>/dev/null || umount -l "$work/mnt"; }
cleanup_more=unmount
cd "$work/mnt"
# Make sure the clock is the coarse one, or the test shows nothing.
touch probe
[ "$(stat -c %y probe | sed 's/.*\.\([0-9]*\).*/\1/')" = 000000000 ] ||
    fail "timestamps finer than a second on ext4 -I 128: $(stat -c %y probe)"
rm probe

start_app
wait_window '^Primes - ' >/dev/null
wait_for grep -q '^ 1009 ' Prime.txt || fail "1009 never recorded"
/usr/bin/python3 - <<'PY' || fail "the edit could not be made"
import os
st = os.stat("Prime.txt")
with open("Prime.txt", "rb") as f:
    at = f.read().index(b"\n 1009 \r\n") + 1
fd = os.open("Prime.txt", os.O_WRONLY)
os.pwrite(fd, b" 1011 ", at)
os.close(fd)
os.utime("Prime.txt", ns=(st.st_atime_ns, st.st_mtime_ns))
PY
# The search ends by itself and its box comes; then the window is closed as a user would.
box=$(wait_window '^Talvenor$')
press_enter_in "$box"
win=$(wait_window '^Primes - ')
wmctrl -i -c "$win"
wait_exit
[ "$status" = 1 ] || fail "exit status $status after the file was changed"
grep -qx "talvenor: the summary block was not written to Prime.txt in $work/mnt: it was deleted or changed by another program" \
    "$work/err" || fail "no line saying why the block was not written"
# Every prime in order up to the last line, 1011 in place of 1009, and nothing else.
/usr/bin/python3 - <<'PY' || fail "Prime.txt is not the primes with the one edit"
import sys
data = open("Prime.txt", "rb").read()
if not data.endswith(b"\r\n") or b"*/" in data:
    sys.exit("a partial line or a block")
numbers = [int(line) for line in data[:-2].split(b"\r\n")]
top = max(numbers)
sieve = bytearray([1]) * (top + 1)
sieve[0:2] = b"\0\0"
for i in range(2, int(top**0.5) + 1):
    if sieve[i]:
        sieve[i * i :: i] = bytes(len(range(i * i, top + 1, i)))
expected = [n for n in range(top + 1) if sieve[n]]
expected[expected.index(1009)] = 1011
if numbers != expected[: len(numbers)]:
    wrong = next(n for n, e in zip(numbers, expected) if n != e)
    sys.exit(f"{wrong} where a prime was due")
print(f"{len(numbers)} lines, up to {top}")
PY
echo "coarse clock: ok"
