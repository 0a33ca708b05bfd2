#!/usr/bin/env bash
# The X server dies mid-search: the block is still written, whole, and the program says why
# and ends with 1, whatever the logging rules that quiet Qt. On displays of its own, which the
# test kills; Qt's own words about it are printed only where the rules allow.
. "$(dirname "$0")/lib.sh"
n=0
for rules in '' '*.warning=false' 'qt.qpa.*=false'; do
    n=$((n + 1))
    rm -f Prime.txt
    start_own_display
    QT_LOGGING_RULES=$rules start_app "$n"
    wait_window '^Primes - ' >/dev/null
    wait_lines 100
    kill -9 "$XVFB_PID"
    expect_display_lost_ending "$work/err$n" || fail "rules '$rules'"
    if [ "$rules" = '*.warning=false' ] && grep -q 'X11 connection broke' "$work/err$n"; then
        fail "Qt's warning printed against the rules '$rules'"
    fi
    stop_own_display
done
echo "display lost: ok"
