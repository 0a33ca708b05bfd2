#!/usr/bin/env bash
# A blind user's session: Orca reads the window while the search runs, and what it says is
# written to a file the moment Orca hands it to speech (speech.sh). While searching, Orca says
# nothing unprompted more than once in 2 s, yet follows the search: the caption is spoken
# again as it changes, its title asked for is the one on screen, and each Tab is answered by
# the name of what it reached, with the count it holds now. The summary is spoken on Stop, and
# once stopped the counters are spoken whole.
# A display, a home, XDG directories, a session bus and an accessibility bus of its own
# (on_display.sh), and an Orca that no other Orca sees (orca_logged.py).
# usage: TALVENOR=... CHECK_PRIME_FILE=... tests/e2e/orca.sh   (ORCA_SPOKEN_OUT=FILE keeps
# what Orca said; ORCA_PATIENCE the seconds each answer may take, 30 by default)
if [ -z "${TALVENOR_OWN_BUS:-}" ]; then
    DISPLAY_STATE= exec "$(dirname "$0")/on_display.sh" "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"
. "$here/speech.sh"
unset WAYLAND_DISPLAY # Orca's toolkit would take a Wayland session it finds for its own
stop_all() {
    stop_speech
    "$here/display.sh" stop "$work/display.env"
    [ -n "${ORCA_SPOKEN_OUT:-}" ] && cp "$spoken" "$ORCA_SPOKEN_OUT"
    echo "Orca said, in seconds from the start of the program:"
    awk -v t0="${search_start:-0}" '{t = $1; $1 = ""; printf "  %7.2f%s\n", t - t0, $0}' "$spoken"
}
cleanup_more=stop_all
"$here/display.sh" start "$work/display.env"
. "$work/display.env"
export DISPLAY
. "$here/geometry.sh"
patience=${ORCA_PATIENCE:-30}
wrong=
start_speech "$work"
start_orca "$work"

# Every span of time in which speech answers something the test did, one "FROM TO" a line:
# from the deed to the line that answers it and what Orca handed over with that line, within
# half a second. Whatever else is spoken during the search is unprompted.
prompted=$work/prompted.txt
: >"$prompted"
# The time of the line after MARK that matches the pattern, or of the last of those Orca
# handed over with it (each within half a second of the one before). usage: answer_end MARK PATTERN
answer_end() {
    local at
    at=$(tail -n +"$(($1 + 1))" "$spoken" | grep -n -m 1 -- "$2" | cut -d : -f 1)
    tail -n +"$(($1 + at))" "$spoken" |
        awk 'NR == 1 || $1 - t <= 0.5 {t = $1; next} {exit} END {print t}'
}

# What Orca says in answer to what the test just did (at T0, after line MARK): waits for a line
# that matches the pattern, then until Orca has said nothing more for a second. Sets after
# (seconds from T0 to that line, or "never") and answer (the lines, text only).
# usage: answer_to MARK T0 PATTERN
answer_to() {
    local got count last=-1
    answer=
    after=never
    if got=$(heard "$1" "$2" "$3" "$patience"); then
        after=${got%% *}
        for _ in $(seq 10); do # up to 10 s of speech after the first line
            count=$(lines)
            [ "$count" = "$last" ] && break
            last=$count
            sleep 1
        done
        answer=$(tail -n +"$(($1 + 1))" "$spoken" | cut -d ' ' -f 2- | tr '\n' ' ')
    fi
    [ "$after" = never ] || echo "$2 $(answer_end "$1" "$3")" >>"$prompted"
}
# Presses a key and checks that the answer matches the pattern.
# usage: key_answer WHAT PATTERN KEY...
key_answer() {
    local what=$1 pattern=$2 mark t0
    shift 2
    mark=$(lines) t0=$(now)
    xdotool "$@"
    answer_to "$mark" "$t0" "$pattern"
    echo "$what: $after s: $answer"
    [ "$after" != never ] || wrong+=" $what not answered;"
}
# The digit runs of the answer, one a line.
numbers() { grep -o '[0-9]\+' <<<"$answer" || true; }
# The count in the last caption "Primes - N found." of the answer.
caption_count() { grep -o 'Primes - [0-9]* found' <<<"$answer" | tail -n 1 | tr -dc 0-9; }

t0=$(now) search_start=$t0
start_app
win=$(wait_window '^Primes - ')
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus --sync "$win"
# The window comes up with the focus on the tested count, and Orca says so.
answer_to 0 "$t0" 'Reals tested:'
echo "window up: $after s: $answer"
[ "$after" != never ] || fail "Orca: the window coming up not spoken"
shown=$(caption_count)

# Left alone while the search records its first 100000 primes, Orca says what it says
# unprompted (checked below).
for _ in $(seq $((patience * 40))); do
    [ "$(wc -l <Prime.txt)" -gt 100003 ] && break
    sleep 0.05
done
[ "$(wc -l <Prime.txt)" -gt 100003 ] || fail "the search recorded too few primes in $((patience * 2)) s"

# The title asked for (Orca+KP_Enter) is the caption on screen now, not the one first spoken.
key_answer 'the title asked for' 'Primes - [0-9]* found' keydown Insert key KP_Enter keyup Insert
asked=$(caption_count)
[ -n "$asked" ] && [ "$asked" -gt "${shown:-0}" ] ||
    wrong+=" the title asked for is '$answer' after the window came up as $shown;"
# Tab from the tested count reaches Stop, then the found count, which holds a newer count.
key_answer "Tab to 'Stop !'" 'Stop !' key --clearmodifiers Tab
key_answer "Tab to 'Primes found:'" 'Primes found:' key --clearmodifiers Tab
found_then=$(numbers | tail -n 1)
[ -n "$found_then" ] && [ "$found_then" -ge "${asked:-0}" ] ||
    wrong+=" the found count spoken as '$answer' after the title's $asked;"

client_geometry "$win"
stop_button_point "$w"
mark=$(lines) t0=$(now)
xdotool mousemove --window "$win" "$bx" "$by" click 1
answer_to "$mark" "$t0" 'Found [0-9]'
echo "summary after Stop: $after s: $answer"
[ "$after" != never ] || wrong+=" the summary not spoken;"
stopped=$t0

# Whatever was spoken during the search and answered nothing the test did: at most one line
# in any 2 s.
unprompted=$(awk -v start="$search_start" -v end="$stopped" '
    NR == FNR {from[NR] = $1; to[NR] = $2; n = NR; next}
    $1 >= start && $1 < end {for (i = 1; i <= n; i++) if ($1 >= from[i] && $1 <= to[i] + 0.01) next; print}' \
    "$prompted" "$spoken")
echo "spoken unprompted during the search: $(grep -c . <<<"$unprompted") lines"
crowded=$(awk 'NR > 1 && $1 - t < 2 {printf "%s (%.2f s after the one before);", $0, $1 - t} {t = $1}' \
    <<<"$unprompted")
[ -z "$crowded" ] || wrong+=" spoken unprompted within 2 s of another: $crowded"

mark=$(lines) t0=$(now)
press_enter_in "$(wait_window '^Talvenor$')"
# The box gone, Orca tells where the focus went back to: Stop, clicked.
answer_to "$mark" "$t0" 'Stop !'
echo "after the box: $after s: $answer"
[ "$after" != never ] || wrong+=" the focus back on Stop not spoken;"
wait_block
"$CHECK_PRIME_FILE" Prime.txt
tested=$(sed -n 's/^Tested \([0-9]*\) numbers\.\r$/\1/p' Prime.txt)
found=$(sed -n 's/^Found \([0-9]*\) prime numbers\.\r$/\1/p' Prime.txt)

# Stopped, the counters hold still: every number in the answer to Tab is the whole count.
# From Stop, Tab reaches the found count, and three more the tested count.
for field in found tested; do
    if [ $field = found ]; then label='Primes found:' value=$found; else label='Reals tested:' value=$tested; fi
    for _ in 1 2 3 4; do
        key_answer "Tab, looking for '$label'" 'read only text\|push button\|Primes found:\|Reals tested:' \
            key --clearmodifiers Tab
        grep -q -- "$label" <<<"$answer" && break
    done
    [ "$(numbers | sort -u)" = "$value" ] || wrong+=" the $field count $value spoken as '$answer';"
done

wmctrl -i -c "$win"
wait_exit
[ "$status" = 0 ] || fail "exit status $status"
[ -z "$wrong" ] || fail "Orca:$wrong"
echo "orca: ok"
