# Sourced by the scripts: how each tells what it is doing.

# One line before a step that takes a while, named after the script: "test: building ...".
say() {
    echo "${0##*/}: $*"
}

# Passes a long step's output through (COMMAND 2>&1 | narrate) and breaks every silence of
# 8 s with what is still at work: the tests ctest has started and not finished, or the step's
# last line.
narrate() {
    local line partial= last= status names told=$SECONDS
    local -A running=()
    while :; do
        status=0
        IFS= read -r -t 1 line || status=$?
        if [ "$status" -gt 128 ]; then # a second without a whole line
            partial+=$line
            [ $((SECONDS - told)) -ge 8 ] || continue
            if [ ${#running[@]} -gt 0 ]; then
                names=$(printf '%s\n' "${running[@]}" | sort | paste -sd ,)
                say "still running: ${names//,/, }"
            else
                say "still at it${last:+ after: ${last:0:100}}"
            fi
            told=$SECONDS
            continue
        fi
        line=$partial$line partial=
        [ "$status" -eq 0 ] || { [ -z "$line" ] || printf '%s\n' "$line"; return 0; }
        printf '%s\n' "$line"
        last=$line told=$SECONDS
        # ctest's "Start 12: name", then "3/40 Test #12: name ....   Passed    0.10 sec".
        if [[ $line =~ ^\ *Start\ +([0-9]+):\ (.*)$ ]]; then
            running[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
        elif [[ $line =~ ^\ *[0-9]+/[0-9]+\ Test\ +#([0-9]+): ]]; then
            unset "running[${BASH_REMATCH[1]}]"
        fi
    done
}
