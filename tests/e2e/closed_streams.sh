#!/usr/bin/env bash
# Started with standard streams closed: nothing of ours lands in the display connection. The
# search runs and closing ends it with its block; a start-up error still shows its box.
. "$(dirname "$0")/lib.sh"
for redirects in '2>&-' '<&- >&- 2>&-'; do
    rm -rf Prime.txt
    eval "\"\$TALVENOR\" $redirects &"
    app=$!
    win=$(wait_window '^Primes - ')
    wait_lines 100
    close_and_answer "$win"
    wait_exit
    [ "$status" = 0 ] || fail "$redirects: exit status $status"
    "$CHECK_PRIME_FILE" Prime.txt || fail "$redirects: Prime.txt"

    # The error goes to stderr as well as into the box: here, to nowhere.
    rm -f Prime.txt
    mkdir Prime.txt
    eval "\"\$TALVENOR\" $redirects &"
    app=$!
    press_enter_in "$(wait_window '^Talvenor$')"
    wait_exit
    [ "$status" = 1 ] || fail "$redirects, start-up error: exit status $status"
done
echo "closed streams: ok"
