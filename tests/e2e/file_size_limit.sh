#!/usr/bin/env bash
# A file-size limit reached mid-run is a write failure, not SIGXFSZ: the search ends and says
# why in its box, the window stays until closed, and Prime.txt ends on a whole line.
. "$(dirname "$0")/lib.sh"
limit_kib=20
(
    ulimit -f "$limit_kib"
    exec "$TALVENOR" >"$work/out" 2>"$work/err"
) &
app=$!
box=$(wait_window '^Talvenor$')
# What the box says, as a screen reader reads it (run under on_display.sh).
/usr/bin/python3 "$here/box_says.py" "could not be written" || fail "the box does not say why"
press_enter_in "$box"
win=$(wait_window '^Primes - ')
wmctrl -i -c "$win"
wait_exit
size=$(stat -c %s Prime.txt)
# Status 1, and a line saying so, only when the block did not fit.
if grep -q '^\*/' Prime.txt; then
    [ "$status" = 0 ] || fail "exit status $status with the block written"
else
    [ "$status" = 1 ] || fail "exit status $status without the block"
    grep -q '^talvenor: the summary block was not written to Prime.txt in .*: File too large$' \
        "$work/err" || fail "no line saying the block was not written"
fi
[ "$size" -le $((limit_kib * 1024)) ] && [ "$size" -gt 1000 ] || fail "Prime.txt of $size bytes"
[ "$(tail -c 2 Prime.txt | od -An -c | tr -d ' ')" = '\r\n' ] || fail "a partial last line"
# Prime lines up to the block, if one fitted.
awk 'NR > 3 { if ($0 == "\r") exit; if ($0 !~ /^ [0-9]+ \r$/) { print; bad = 1; exit } }
    END { exit bad }' Prime.txt || fail "a line that is not a prime's"
echo "file-size limit: ok"
