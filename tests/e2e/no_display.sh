#!/usr/bin/env bash
# No display to open: one line naming it on stderr and nothing else (not Qt's lines, not the
# libraries'), status 1, no abort, Prime.txt untouched.
. "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# usage: run EXPECTED_WORDS ENVIRONMENT... -- ARGUMENTS...
run() {
    local words=$1 environment=()
    shift
    while [ "$1" != -- ]; do environment+=("$1"); shift; done
    shift
    status=0
    env "${environment[@]}" timeout 20 "$TALVENOR" "$@" >"$work/out" 2>"$work/err" || status=$?
    [ "$status" = 1 ] || fail "${environment[*]} $*: exit status $status"
    grep -q "^talvenor: cannot open the display: .*$words" "$work/err" ||
        fail "${environment[*]} $*: no line naming the display"
    [ "$(wc -l <"$work/err")" = 1 ] || fail "${environment[*]} $*: more than one line"
}

for case in 'neither DISPLAY nor WAYLAND_DISPLAY is set|--' 'X11 display .:987. (DISPLAY)|DISPLAY=:987 --' \
    'Qt platform .bogus.|DISPLAY=:987 -- -platform bogus' \
    "Wayland display .nowhere. (WAYLAND_DISPLAY)|QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=nowhere --" \
    "Wayland display .nowhere. (WAYLAND_DISPLAY)|WAYLAND_DISPLAY=nowhere --" \
    'Qt platform .bogus.|QT_LOGGING_RULES=*=false QT_QPA_PLATFORM=bogus --'; do
    # shellcheck disable=SC2086 # the words of the case, split on purpose
    run "${case%%|*}" ${case#*|}
    [ -e Prime.txt ] && fail "${case#*|}: Prime.txt created"
done

printf ' 2\r\n 3\r\n 5\r\n 7 \r\nnot the run'"'"'s\r\n' >Prime.txt
before=$(md5sum Prime.txt)
run ':987' DISPLAY=:987 --
[ "$(md5sum Prime.txt)" = "$before" ] || fail "Prime.txt changed"
echo "no display: ok"
