#!/usr/bin/env bash
# A blind user's session: Orca reads the window, and what it would say is written to a file
# (speech.sh). During a search, each Tab is answered by the name of what it reached within
# 2 s, and the summary is spoken within 2 s of Stop; once stopped, the counters are spoken
# whole.
# On a session bus of its own, whose accessibility bus and speech socket go under a runtime
# directory of the test's own; on the shared test display if DISPLAY_STATE names one.
# usage: TALVENOR=... CHECK_PRIME_FILE=... tests/e2e/orca.sh
if [ -z "${TALVENOR_OWN_BUS:-}" ]; then
    exec "$(dirname "$0")/on_display.sh" "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"
. "$here/speech.sh"
own_display=
stop_all() {
    stop_speech
    [ -n "$own_display" ] && "$here/display.sh" stop "$work/display.env"
    rm -rf "$XDG_RUNTIME_DIR"
}
cleanup_more=stop_all
# By hand, without the shared test display: one of its own.
if [ -z "${DISPLAY:-}" ]; then
    own_display=1
    "$here/display.sh" start "$work/display.env"
    . "$work/display.env"
    export DISPLAY
fi
within=${ORCA_WITHIN:-2}
start_speech "$work"
start_orca "$work"

mark=$(lines) t0=$(now)
start_app
win=$(wait_window '^Primes - ')
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus --sync "$win"
# The window comes up with the focus on the tested count, and Orca says so.
late=
got=$(heard "$mark" "$t0" 'Reals tested:' 20) || late+=" the window coming up not spoken in 20 s;"
echo "window up: $got"

# Returns once Orca has said nothing new for half a second, or after 3 s.
quiet() {
    local count last=-1
    for _ in $(seq 30); do
        count=$(lines)
        [ "$count" = "$last" ] && return 0
        last=$count
        sleep 0.5
    done
}

# What Orca says in answer to a key: waits up to 10 s for a line after MARK that matches the
# pattern, then for the rest of the answer. Sets after (seconds from T0 to that
# line, or "never") and answer (the lines, text only). usage: answer_to MARK T0 PATTERN
answer_to() {
    local got
    answer=
    if got=$(heard "$1" "$2" "$3" 10); then
        after=${got%% *}
        quiet
        answer=$(tail -n +"$(($1 + 1))" "$spoken" | cut -d ' ' -f 2- | tr '\n' ' ')
    else
        after=never
    fi
}
# Presses Tab and checks that the answer names NAME (or, with a second argument, any of
# PATTERN) within the bound. usage: tab_to NAME [PATTERN]
tab_to() {
    local mark t0
    mark=$(lines) t0=$(now)
    xdotool key --clearmodifiers Tab
    answer_to "$mark" "$t0" "${2:-$1}"
    echo "Tab to '$1': $after s: $answer"
    [ "$after" != never ] && awk -v s="$after" -v w="$within" 'BEGIN{exit !(s <= w)}' ||
        late+=" Tab to '$1' answered after $after s;"
}
# The digit runs of the answer, one a line.
numbers() { grep -o '[0-9]\+' <<<"$answer" || true; }

sleep "${ORCA_SEARCH_SECONDS:-10}" # the counters' events pile up as a search goes on
# Tab from the tested count reaches Stop, then the found count.
tab_to 'Stop !'
tab_to 'Primes found:'
[ -n "$(numbers)" ] || late+=" no count with 'Primes found:';"

client_geometry "$win"
stop_button_point "$w"
mark=$(lines) t0=$(now)
xdotool mousemove --window "$win" "$bx" "$by" click 1
answer_to "$mark" "$t0" 'Found [0-9]'
echo "summary after Stop: $after s: $answer"
[ "$after" != never ] && awk -v s="$after" -v w="$within" 'BEGIN{exit !(s <= w)}' ||
    late+=" the summary spoken after $after s;"
mark=$(lines) t0=$(now)
press_enter_in "$(wait_window '^Talvenor$')"
# The box gone, Orca tells where the focus went back to: Stop, clicked.
answer_to "$mark" "$t0" 'Stop !'
echo "after the box: $after s: $answer"
[ "$after" != never ] || late+=" the focus back on Stop not spoken;"
wait_block
"$CHECK_PRIME_FILE" Prime.txt
tested=$(sed -n 's/^Tested \([0-9]*\) numbers\.\r$/\1/p' Prime.txt)
found=$(sed -n 's/^Found \([0-9]*\) prime numbers\.\r$/\1/p' Prime.txt)

# Stopped, the counters hold still: every number in the answer to Tab is the whole count.
# From Stop, Tab reaches the found count, and three more the tested count.
for field in found tested; do
    if [ $field = found ]; then label='Primes found:' value=$found; else label='Reals tested:' value=$tested; fi
    for _ in 1 2 3 4; do
        tab_to "$label" 'read only text\|push button\|Primes found:\|Reals tested:'
        grep -q -- "$label" <<<"$answer" && break
    done
    [ "$(numbers | sort -u)" = "$value" ] || late+=" the $field count $value spoken as '$answer';"
done

wmctrl -i -c "$win"
wait_exit
[ "$status" = 0 ] || fail "exit status $status"
[ -z "$late" ] || {
    cp "$spoken" "${ORCA_SPOKEN_OUT:-/dev/null}" 2>/dev/null || true
    fail "Orca:$late"
}
echo "orca: ok"
