#!/usr/bin/env bash
# Starts or stops the test display: Xvfb with openbox on it. Its state, logs and openbox's
# home go beside STATE_FILE, and stop removes them.
# usage: display.sh start|stop STATE_FILE [nowm]
set -euo pipefail
state=$2
log=${state%.env}
# How long a server or the window manager may take to come up on a machine whose cores are
# all busy with the rest of the suite.
patience=60

# A process's start time, which tells it from a later one that got the same PID; empty when
# there is no such process.
started_at() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    read -ra stat <<<"${stat##*") "}"
    echo "${stat[19]}"
}

# Ends the display of the state file and waits until it is gone, if its processes are still
# the ones it started (a state file left by a run that was interrupted may name PIDs that are
# someone else's now).
stop() {
    [ -f "$state" ] || return 0
    local pid mine=() p
    . "$state"
    for p in "${WM_PID:-}:${WM_START:-}" "$XVFB_PID:$XVFB_START"; do
        pid=${p%%:*}
        [ -n "$pid" ] && [ "$(started_at "$pid")" = "${p#*:}" ] && mine+=("$pid")
    done
    [ ${#mine[@]} -eq 0 ] || kill "${mine[@]}" 2>/dev/null || true
    for p in "${mine[@]}"; do
        for _ in $(seq 200); do
            kill -0 "$p" 2>/dev/null || break
            sleep 0.05
        done
    done
    # An X server that was killed outright leaves its socket (and a lock, where it makes one):
    # removed while they are still the ones it made.
    local number=${DISPLAY#:}
    if ! kill -0 "$XVFB_PID" 2>/dev/null; then
        [ -n "${XVFB_SOCKET:-}" ] && [ "$(stat -c %i "/tmp/.X11-unix/X$number" 2>/dev/null)" = "$XVFB_SOCKET" ] &&
            rm -f "/tmp/.X11-unix/X$number"
        [ "$(tr -d ' ' 2>/dev/null <"/tmp/.X$number-lock")" = "$XVFB_PID" ] && rm -f "/tmp/.X$number-lock"
    fi
    rm -f "$state"
}
remove_logs() {
    rm -rf "$log.xvfb.log" "$log.openbox.log" "$log.home"
}

# Whether display N is anyone's: its lock file, its socket file (all that a server in another
# network namespace shows here) or its abstract socket. Xvfb -displayfd alone would take the
# number of a server that holds only the file, and remove that server's socket.
display_taken() {
    [ -e "/tmp/.X$1-lock" ] || [ -e "/tmp/.X11-unix/X$1" ] ||
        awk -v path="@/tmp/.X11-unix/X$1" '$8 == path { found = 1 } END { exit !found }' /proc/net/unix
}

# Starts Xvfb on the first display number that is no one's; sets number and xvfb. A server
# that starts on the same number at the same moment makes this one fail: the next is tried.
# -noreset: a server resets when its last client leaves, and a client connecting meanwhile
# (openbox, weston, after the first poll of the display) is cut off.
start_server() {
    local fifo=$log.fifo n
    : >"$log.xvfb.log"
    for ((n = 0; n < 200; n++)); do
        display_taken "$n" && continue
        rm -f "$fifo"
        mkfifo "$fifo"
        Xvfb ":$n" -displayfd 5 -noreset -screen 0 1280x1024x24 -nolisten tcp 5>"$fifo" \
            >>"$log.xvfb.log" 2>&1 &
        xvfb=$!
        number=
        read -r -t "$patience" number <"$fifo" || true
        rm -f "$fifo"
        [ "$number" = "$n" ] && return 0
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
        echo "display.sh: no X server on :$n, trying the next" >>"$log.xvfb.log"
    done
    return 1
}

# One try: true once the window manager has announced itself.
try_start() {
    local xvfb number wm deadline
    start_server || return 1
    export DISPLAY=":$number"
    printf 'DISPLAY=%s\nXVFB_PID=%s\nXVFB_START=%s\nXVFB_SOCKET=%s\n' "$DISPLAY" "$xvfb" \
        "$(started_at "$xvfb")" "$(stat -c %i "/tmp/.X11-unix/X$number" 2>/dev/null)" >"$state"
    [ "${3:-}" = nowm ] && return 0
    # openbox with a home of its own: no user's settings, its log kept here.
    mkdir -p "$log.home"
    env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$log.home" \
        openbox --sm-disable >"$log.openbox.log" 2>&1 &
    wm=$!
    printf 'WM_PID=%s\nWM_START=%s\n' "$wm" "$(started_at "$wm")" >>"$state"
    deadline=$((SECONDS + patience))
    while kill -0 "$wm" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    stop
    return 1
}

case $1 in
start)
    stop
    try_start "$@" || try_start "$@" || {
        echo "the test display did not start" >&2
        cat "$log.xvfb.log" "$log.openbox.log" >&2 || true
        remove_logs
        exit 1
    }
    ;;
stop)
    stop
    remove_logs
    ;;
esac
