#!/usr/bin/env bash
# Starts or stops the test display: Xvfb with openbox on it.
# usage: display.sh start|stop STATE_FILE [nowm]
set -euo pipefail
state=$2
log=${state%.env}

stop() {
    if [ -f "$state" ]; then
        . "$state"
        kill $WM_PID $XVFB_PID 2>/dev/null || true
        rm -f "$state"
    fi
}

# One try: true once the window manager has announced itself.
try_start() {
    local fifo number xvfb wm
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$fifo" >"$log.xvfb.log" 2>&1 &
    xvfb=$!
    number=
    read -r -t 20 number <"$fifo" || true
    rm -f "$fifo"
    [ -n "$number" ] || { kill "$xvfb" 2>/dev/null; return 1; }
    export DISPLAY=":$number"
    if [ "${3:-}" = nowm ]; then
        printf 'DISPLAY=%s\nXVFB_PID=%s\nWM_PID=\n' "$DISPLAY" "$xvfb" >"$state"
        return 0
    fi
    openbox --sm-disable >"$log.openbox.log" 2>&1 &
    wm=$!
    printf 'DISPLAY=%s\nXVFB_PID=%s\nWM_PID=%s\n' "$DISPLAY" "$xvfb" "$wm" >"$state"
    for _ in $(seq 100); do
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
        exit 1
    }
    ;;
stop)
    stop
    ;;
esac
