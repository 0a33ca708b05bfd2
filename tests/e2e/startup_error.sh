#!/usr/bin/env bash
# Prime.txt is a directory: the error names it, the program ends with 1 and searches nothing.
. "$(dirname "$0")/lib.sh"
mkdir Prime.txt
start_app
box=$(wait_window '^Talvenor$')
press_enter_in "$box"
wait_exit
[ "$status" = 1 ] || fail "exit status $status"
grep -qF "Cannot create Prime.txt in $work: Is a directory" "$work/err" || fail "stderr: $(cat "$work/err")"
[ -d Prime.txt ] && [ -z "$(ls -A Prime.txt)" ] || fail "Prime.txt changed"
echo "start-up error: ok"
