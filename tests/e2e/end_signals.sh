#!/usr/bin/env bash
# SIGTERM, SIGHUP and SIGINT end the program as a lost display does: mid-search and with the
# summary box up, the block is written (without the box's answer), one line names the signal
# and the exit status is the signal's; once the block is written, the signal just ends it. A
# signal ignored when the program started stays ignored.
. "$(dirname "$0")/lib.sh"

# Started as from a terminal: a background job of a script would ignore SIGINT.
start_signalled() {
    env --default-signal=INT "$TALVENOR" >"$work/out$1" 2>"$work/err$1" &
    app=$!
    started+=("$app")
}

# The one line on stderr for a run ended by the signal.
expect_signal_line() {
    local said
    said=$(grep '^talvenor: ' "$work/err$2") || true
    [ "$said" = "talvenor: $1 asked the program to end; the search ended and its summary block was written to Prime.txt" ] ||
        fail "$2: stderr says '$said'"
}

# Stop from the keyboard: the focus is on the first counter, and Tab reaches the button.
press_stop() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
    xdotool key --clearmodifiers Tab space
}

n=0
for signal in TERM HUP INT; do
    number=$(kill -l "$signal")
    for moment in search box stopped; do
        n=$((n + 1))
        rm -f Prime.txt
        start_signalled "$n"
        win=$(wait_window '^Primes - ')
        wait_lines 100
        case $moment in
        search) ;;
        box | stopped)
            press_stop "$win"
            box=$(wait_window '^Talvenor$')
            grep -q '^\*/' Prime.txt && fail "$n: a block before the box was answered"
            if [ "$moment" = stopped ]; then
                press_enter_in "$box"
                wait_block
            fi
            ;;
        esac
        kill -s "$signal" "$app"
        wait_exit
        [ "$status" = $((128 + number)) ] || fail "$n: SIG$signal $moment: exit status $status"
        "$CHECK_PRIME_FILE" Prime.txt || fail "$n: SIG$signal $moment: Prime.txt"
        if [ "$moment" = stopped ]; then
            [ -z "$(grep '^talvenor: ' "$work/err$n")" ] || fail "$n: stderr: $(cat "$work/err$n")"
        else
            expect_signal_line "SIG$signal" "$n"
        fi
    done
done

# A background job of this script ignores SIGINT: so does the program, and SIGTERM still ends it.
n=$((n + 1))
rm -f Prime.txt
start_app "$n"
wait_window '^Primes - ' >/dev/null
wait_lines 100
kill -s INT "$app"
wait_lines $(($(wc -l <Prime.txt) + 200)) # passes that came after it
kill -0 "$app" || fail "an ignored SIGINT ended the program"
kill -s TERM "$app"
wait_exit
[ "$status" = 143 ] || fail "SIGTERM after an ignored SIGINT: exit status $status"
expect_signal_line SIGTERM "$n"
"$CHECK_PRIME_FILE" Prime.txt
echo "end signals: ok"
